// The crossover's editor: three band-pass bands on the response graph, six output meters.
#pragma once

#include "quorvelle_MultiBandEffectEditor.h"
#include "quorvelle_CrossoverMultipleFilterEditor.h"
#include "quorvelle_CrossoverFilterCollection.h"

namespace quorvelle
{

/** 1000 x 600, unframed: the band panels show frequency, gain, Q and the slope box; the
    global panel the output gain and the analyser mode. Selecting a band points the post
    analyser at its output.
*/
class CrossoverAudioProcessorEditor  : public MultiBandEffectEditor
{
public:
    explicit CrossoverAudioProcessorEditor (CrossoverAudioProcessor&);
    ~CrossoverAudioProcessorEditor() override;

    CrossoverMultipleFilterEditor& getFilterEditor() const   { return static_cast<CrossoverMultipleFilterEditor&> (*filterEditor); }

    CrossoverAudioProcessor& crossover;

private:
    void addOutputMarks() override;
    void layoutOutputMeters (int& r, int titleHeight, int areaHeight) override;
    void addGlobalControls (GlobalPopup&) override;
    void addBandControls (BandsPopup&) override;
    void bandSelected (int bandIndex) override;
};

} // namespace quorvelle
