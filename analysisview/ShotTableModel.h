#pragma once

// The shot strings table: one row per string open, its figures in the
// units shown, computed from the page's entries when the view asks. The
// projectile's weight, the label, the ladder value and the notes are typed
// in their cells and go to the page (and so into the notebook); the tick
// box draws the string in the chart or not.

#include "analysisview/FigureModel.h"

class CShotStringsPage;
struct ShotStringEntry;

class CShotTableModel : public CFigureModel
{
    Q_OBJECT

public:
    enum Column {
        Chart,
        File,
        String,
        Count,
        Mean,
        MeanCi,
        Sd,
        SdCi,
        Es,
        Min,
        Max,
        Marked,
        Grains,
        Energy,
        Momentum,
        PowerFactor,
        Ladder,
        Notes,
        Device,
        Columns
    };

    explicit CShotTableModel(CShotStringsPage *page);

    int Rows() const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    QString Text(const ShotStringEntry &entry, int column) const;
    QString ToolTip(const ShotStringEntry &entry, int column) const;

    CShotStringsPage *m_page;
};
