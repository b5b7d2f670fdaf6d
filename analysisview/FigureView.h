#pragma once

// A table of the analysis window over a model of its figures: the rows
// numbered (the number names the string or curve in the charts), whole rows
// selected, the columns fitted to their contents, and an editor's commit
// that comes after it closed taken as the nothing it is.

#include "analysisview/LateCommits.h"

#include <QTableView>

class CFigureView : public QTableView
{
    Q_OBJECT

public:
    explicit CFigureView(QWidget *parent = nullptr);

protected:
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void commitData(QWidget *editor) override;

private:
    CLateCommits m_lateCommits;
};
