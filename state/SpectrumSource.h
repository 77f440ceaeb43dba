#pragma once

namespace velmor
{

// The reading side of the audio the editor's spectrum is drawn from (the processor's tap
// writes it on the audio thread). Message thread only.
class SpectrumSource
{
public:
    struct Frame
    {
        float preL, preR, postL, postR;
    };

    virtual ~SpectrumSource() = default;

    virtual double getSampleRate() const noexcept = 0;
    virtual int getCapacity() const noexcept = 0;

    // Switching on discards what was held from an earlier time.
    virtual void setActive (bool shouldCopy) noexcept = 0;
    virtual bool isActive() const noexcept = 0;

    // Moves up to maxFrames of what is ready into dest; returns how many.
    virtual int read (Frame* dest, int maxFrames) = 0;
};

} // namespace velmor
