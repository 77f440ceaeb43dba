#pragma once

namespace velmor
{

// K-weighted loudness match between the dry input and the processed signal.
class LevelMatcher
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    // Returns the linear gain for this sample.
    double processSample (double dryL, double dryR, double wetL, double wetR, bool enabled) noexcept;
};

} // namespace velmor
