/*
 * Builds the process-wide set of audio formats on first use and answers which of them handles,
 * reads or writes a file. Lookups walk a list in order and take the first format that accepts the
 * file, so the order of registration in the constructor is the order of preference. Opening a
 * reader goes further and tries the next candidate when one fails. The instance is published
 * through an atomic pointer, with a lock around its creation and removal, and is never made again
 * once deleted.
 */
#include "quorvelle_AudioFormatManager.h"
#include "quorvelle_AudioFileManager.h"
#include "quorvelle_AudioFileChecks.h"
#include "quorvelle_CheckedFlacAudioFormat.h"
#include "quorvelle_FloatAudioFormat.h"
#include "formats/quorvelle_RexFileFormat.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

namespace
{
    std::atomic<AudioFileFormatManager*> instance { nullptr };
    std::atomic<bool> beingCreated { false }, wasDeleted { false };

    // A local static is made on the first call, so the lock is ready however early the registry is
    // asked for.
    juce::CriticalSection& creationLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }
}

AudioFileFormatManager* AudioFileFormatManager::getInstance()
{
    if (auto* m = instance.load())
        return m;

    const juce::ScopedLock sl (creationLock());

    // Another thread may have made the instance while this one waited for the lock.
    if (auto* m = instance.load())
        return m;

    // The lock lets its own thread in again, so a call made from inside the constructor gets this
    // far; the flag turns it into null instead of a second registry.
    if (beingCreated || wasDeleted)
        return nullptr;

    beingCreated = true;
    auto* m = new AudioFileFormatManager();
    instance = m;
    beingCreated = false;
    return m;
}

AudioFileFormatManager::AudioFileFormatManager()
{
    CRASH_TRACER;

    formatWav   = std::make_unique<juce::WavAudioFormat>();
    formatAiff  = std::make_unique<juce::AiffAudioFormat>();
    formatFloat = std::make_unique<FloatAudioFormat>();

    // These lists only point at the members. Lookups use their entries without a null check, so a
    // slot that stays empty, such as formatLame here, must not be added.
    formatList.add (formatWav.get());
    formatList.add (formatAiff.get());
    formatList.add (formatFloat.get());
    outputFormats.add (formatWav.get());
    outputFormats.add (formatAiff.get());

    formatOgg  = std::make_unique<juce::OggVorbisAudioFormat>();
    formatFlac = std::make_unique<CheckedFlacAudioFormat>();

    formatList.add (formatOgg.get());
    formatList.add (formatFlac.get());
    outputFormats.add (formatOgg.get());
    outputFormats.add (formatFlac.get());

    // Making the REX format does not touch the REX library: it is loaded when the first
    // REX file is read.
    formatRex = std::make_unique<RexAudioFormat>();
    formatList.add (formatRex.get());

    // There is no Core Audio on Linux, so MP3 files are read by the framework's own decoder.
    formatMp3 = std::make_unique<juce::MP3AudioFormat>();
    formatList.add (formatMp3.get());

    // A format manager deletes what is registered with it, so it gets instances of its own and
    // never the members above. A format found through readableFormats is therefore a different
    // pointer from its twin in outputFormats, and isOutputFormat says false for it.
    readableFormats.registerFormat (new juce::WavAudioFormat(), true);
    readableFormats.registerFormat (new juce::AiffAudioFormat(), false);
    readableFormats.registerFormat (new FloatAudioFormat(), false);
    readableFormats.registerFormat (new juce::OggVorbisAudioFormat(), false);
    readableFormats.registerFormat (new CheckedFlacAudioFormat(), false);
    readableFormats.registerFormat (new RexAudioFormat(), false);
    readableFormats.registerFormat (new juce::MP3AudioFormat(), false);

    mappableFormats.registerFormat (new juce::WavAudioFormat(), true);
    mappableFormats.registerFormat (new juce::AiffAudioFormat(), false);
    mappableFormats.registerFormat (new FloatAudioFormat(), false);
}

AudioFileFormatManager::~AudioFileFormatManager()
{
    CRASH_TRACER;

    // The file cache's threads map files through these formats. At shutdown this manager
    // can go before the file manager that owns the cache, so its threads stop first.
    if (auto* files = AudioFileManager::getInstanceWithoutCreating())
        files->cache.stopThreads();

    if (instance.load() == this)
    {
        // Both values change under the lock, so a getInstance call waiting there finds either the
        // instance or the mark that it is gone, and makes no new one.
        const juce::ScopedLock sl (creationLock());
        instance = nullptr;
        wasDeleted = true;
    }

    // From here on the pointers in formatList and outputFormats lead nowhere; the lists must not
    // be used any more.
    formatRex.reset();
    formatLame.reset();
    formatFlac.reset();
    formatOgg.reset();
    formatMp3.reset();
    formatCoreAudio.reset();
    formatFloat.reset();
    formatAiff.reset();
    formatWav.reset();
}

juce::AudioFormat* AudioFileFormatManager::findFormatForFile (const juce::File& f) const
{
    for (auto* format : formatList)
        if (format->canHandleFile (f))
            return format;

    return nullptr;
}

juce::AudioFormat* AudioFileFormatManager::findReadableFormatForFile (const juce::File& f) const
{
    for (int i = 0; i < readableFormats.getNumKnownFormats(); ++i)
        if (auto* format = readableFormats.getKnownFormat (i); format->canHandleFile (f))
            return format;

    return nullptr;
}

std::unique_ptr<juce::AudioFormatReader> AudioFileFormatManager::createReaderFor (const juce::File& file,
                                                                                juce::AudioFormat** formatUsed) const
{
    CRASH_TRACER;
    juce::String problem;

    for (int i = 0; i < readableFormats.getNumKnownFormats(); ++i)
    {
        auto* format = readableFormats.getKnownFormat (i);

        if (! format->canHandleFile (file))
            continue;

        // The text is passed only while it is empty, so the first failure is the one kept. If a
        // later format reads the file, that failure is never logged.
        if (auto reader = AudioFileChecks::createReader (*format, file, problem.isEmpty() ? &problem : nullptr))
        {
            if (formatUsed != nullptr)
                *formatUsed = format;

            return reader;
        }
    }

    // Stays empty when no format claimed the file, so an unknown file type gives null without a
    // log entry.
    if (problem.isNotEmpty())
        AudioFileChecks::logProblem (file, problem);

    return {};
}

juce::AudioFormat* AudioFileFormatManager::findFormatWithName (const juce::String& name) const
{
    for (auto* format : formatList)
        if (format->getFormatName() == name)
            return format;

    // An unknown name cannot be told from WAV by the result; a caller that cares has to compare
    // the name itself.
    return formatWav.get();
}

bool AudioFileFormatManager::isOutputFormat (const juce::AudioFormat* format) const
{
    // The cast only makes the pointer types match for the search; nothing is changed through it.
    return format != nullptr && outputFormats.contains (const_cast<juce::AudioFormat*> (format));
}

bool AudioFileFormatManager::isMappableFile (const juce::File& f) const
{
    for (int i = 0; i < mappableFormats.getNumKnownFormats(); ++i)
        if (mappableFormats.getKnownFormat (i)->canHandleFile (f))
            return true;

    return false;
}

} // namespace quorvelle_engine
