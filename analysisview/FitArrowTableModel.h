#pragma once

// The fit panel's arrows: one row per arrow of the bow selected, its weight
// and speed (typed in their cells), where the speed came from, its energy
// and the bow's dynamic efficiency with it, in the units shown, read from
// the panel when the view asks.

#include "analysisview/FigureModel.h"

class CArrowFitPanel;

class CFitArrowTableModel : public CFigureModel
{
    Q_OBJECT

public:
    enum Column { Grains, Speed, Source, Energy, Efficiency, Columns };

    explicit CFitArrowTableModel(CArrowFitPanel *panel);

    int Rows() const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    CArrowFitPanel *m_panel;
};
