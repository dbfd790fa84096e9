// A file size limit on the test process, so that writes fail part way as on a full disk.
#pragma once

#include <cstddef>

namespace quorvelle_test
{

/** Limits the size of files this process may write while it exists: write(2) writes what
    fits below the limit (a short write) and then fails with EFBIG, as it does on a full
    disk. SIGXFSZ is ignored meanwhile so that crossing the limit does not end the process.
*/
struct ScopedFileSizeLimit
{
    explicit ScopedFileSizeLimit (size_t maxBytes);
    ~ScopedFileSizeLimit();

private:
    unsigned long long oldSoft = 0, oldHard = 0;
    void (*oldHandler) (int) = nullptr;
};

} // namespace quorvelle_test
