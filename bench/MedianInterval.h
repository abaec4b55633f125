#pragma once
// The median of a few samples with a bootstrap 95 % interval: the 2.5th and 97.5th percentiles
// of the medians of 2,000 resamples drawn with replacement, from a fixed seed so that the same
// samples give the same interval. With few samples the interval is about their range.
#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

namespace orvo_bench {

struct MedianInterval {
    double median = 0;
    double low = 0;
    double high = 0;
};

// The middle sample, or the mean of the middle two; 0 for none.
inline double middle(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

inline MedianInterval medianInterval(const std::vector<double>& samples)
{
    MedianInterval result;
    if (samples.empty())
        return result;
    result.median = middle(samples);
    constexpr size_t kResamples = 2000;
    std::mt19937 random(20240517);
    std::uniform_int_distribution<size_t> pick(0, samples.size() - 1);
    std::vector<double> medians, resample(samples.size());
    medians.reserve(kResamples);
    for (size_t r = 0; r < kResamples; ++r) {
        for (double& value : resample)
            value = samples[pick(random)];
        medians.push_back(middle(resample));
    }
    std::sort(medians.begin(), medians.end());
    result.low = medians[kResamples * 25 / 1000];
    result.high = medians[kResamples * 975 / 1000 - 1];
    return result;
}

} // namespace orvo_bench
