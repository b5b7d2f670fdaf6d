#pragma once

// The bow force table: one row per curve open, its figures, the arrow shot
// from it with its energy and the bow's dynamic efficiency, and the bow
// design figures, in the units shown, computed from the page's entries when
// the view asks. The arrow's weight and speed are typed in their cells; the
// tick box draws the curve or not.

#include "analysisview/FigureModel.h"

class CBowForcePage;
struct BowCurveEntry;

class CBowTableModel : public CFigureModel
{
    Q_OBJECT

public:
    enum Column {
        Chart,
        File,
        Samples,
        Peak,
        PeakAt,
        FullDraw,
        Holding,
        Letoff,
        Stored,
        StoredPerPeak,
        Grains,
        Speed,
        ArrowEnergy,
        Efficiency,
        // The bow design figures.
        Storage,
        Hysteresis,
        LetdownTo,
        VirtualMass,
        Columns
    };

    explicit CBowTableModel(CBowForcePage *page);

    int Rows() const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    QString Text(const BowCurveEntry &entry, int column) const;

    CBowForcePage *m_page;
};
