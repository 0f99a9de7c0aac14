#pragma once

namespace karvel::media {

// Passes on a progress fraction only when it has moved on enough to be worth a redraw, and always
// the final 1.
class ProgressThrottle {
public:
    bool shouldReport(double fraction)
    {
        const bool worthReporting = fraction >= m_lastReported + step || (fraction >= 1.0 && m_lastReported < 1.0);
        if (worthReporting)
            m_lastReported = fraction;
        return worthReporting;
    }

private:
    static constexpr double step = 0.01;
    double m_lastReported = -1.0;
};

} // namespace karvel::media
