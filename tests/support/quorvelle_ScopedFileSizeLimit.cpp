#include "quorvelle_ScopedFileSizeLimit.h"

#include <csignal>
#include <sys/resource.h>

namespace quorvelle_test
{

ScopedFileSizeLimit::ScopedFileSizeLimit (size_t maxBytes)
{
    rlimit old {};
    getrlimit (RLIMIT_FSIZE, &old);
    oldSoft = old.rlim_cur;
    oldHard = old.rlim_max;

    // Writing past the limit raises SIGXFSZ, which would end the process.
    oldHandler = std::signal (SIGXFSZ, SIG_IGN);

    rlimit limited { (rlim_t) maxBytes, old.rlim_max };
    setrlimit (RLIMIT_FSIZE, &limited);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    rlimit old { (rlim_t) oldSoft, (rlim_t) oldHard };
    setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, oldHandler);
}

} // namespace quorvelle_test
