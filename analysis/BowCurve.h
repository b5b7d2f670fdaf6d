#pragma once

// A bow force curve: draw weight against draw distance, as the unit records
// it while the bow is drawn and let down.

#include <QList>

namespace analysis
{

struct BfmSample {
    double distance = 0.0; // inches
    double weight = 0.0;   // pounds
};

// The baseline row first, then the samples in the order recorded.
struct BfmCurve {
    QList<BfmSample> rows;
    int sampleCount() const { return rows.isEmpty() ? 0 : int(rows.size()) - 1; }
};

} // namespace analysis
