// The equaliser's editor: five bands on the response graph with the overall curve.
#pragma once

#include "quorvelle_MultiBandEffectEditor.h"
#include "quorvelle_EQMultipleFilterEditor.h"
#include "quorvelle_EqualiserFilterCollection.h"

namespace quorvelle
{

/** 700 x 300 (in its resizable frame): the band panels show frequency, gain, Q and shape;
    the global panel the output gain, the solo gain and the analyser mode.
*/
class EqualiserAudioProcessorEditor  : public MultiBandEffectEditor
{
public:
    explicit EqualiserAudioProcessorEditor (EqualiserAudioProcessor&);
    ~EqualiserAudioProcessorEditor() override;

    EQMultipleFilterEditor& getFilterEditor() const     { return static_cast<EQMultipleFilterEditor&> (*filterEditor); }

    EqualiserAudioProcessor& equaliser;

private:
    void addOutputMarks() override;
    void addGlobalControls (GlobalPopup&) override;
    void addBandControls (BandsPopup&) override;
};

} // namespace quorvelle
