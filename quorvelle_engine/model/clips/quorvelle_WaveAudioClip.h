#pragma once

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>

namespace quorvelle_engine
{

/** The clip that plays an audio file of a project. Made by the clip factory for a CLIP
    tree of type "wave".
*/
class WaveAudioClip  : public AudioClipBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WaveAudioClip>;

    WaveAudioClip (const juce::ValueTree&, ProjectItemID, ClipTrack&);
    ~WaveAudioClip() override;

    juce::String getSelectableDescription() override;
    bool canRelinkMissingFile() override            { return true; }

    /** The length of the current file in seconds, cached until the source changes; 0
        for a file that cannot be read.
    */
    double getSourceLength() const override;

    /** The source item's file. */
    juce::File getOriginalFile() const override;

    /** True for a reversed or warped clip whose source can be read: it plays a render. */
    bool needsRenderedFile() const override;

    /** The path hash of the original file, with 768 mixed in while reversed. */
    juce::int64 getHash() const override;

    /** Sets a missing time signature from the edit's at the clip's start, and a missing
        beat count from the source length at the tempo there.
    */
    void fillLoopInfoFromSource() override;

    void markSourceChanged() override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

private:
    mutable double cachedSourceLength = 0.0;
    mutable juce::int64 cachedSourceHash = 0;

    JUCE_DECLARE_NON_COPYABLE (WaveAudioClip)
};

} // namespace quorvelle_engine
