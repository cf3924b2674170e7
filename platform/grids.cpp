#include "platform/grids.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>

namespace platform {

namespace detail {

// The scrolling part of the grid is the model's table; the fixed row and
// column are its header texts.
class GridModel final : public QAbstractTableModel {
  public:
    GridModel(TStringGrid* grid, QObject* parent) : QAbstractTableModel(parent), grid_(grid) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : grid_->rows_ - grid_->fixed_rows_;
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : grid_->cols_ - grid_->fixed_cols_;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return Text(index.column() + grid_->fixed_cols_, index.row() + grid_->fixed_rows_);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return {};
        if (orientation == Qt::Horizontal) {
            if (grid_->fixed_rows_ == 0) return {};
            return Text(section + grid_->fixed_cols_, 0);
        }
        if (grid_->fixed_cols_ == 0) return {};
        return Text(0, section + grid_->fixed_rows_);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // The texts changed: tell the view once, when the program next waits.
    void Changed() {
        if (notice_pending_) return;
        notice_pending_ = true;
        QMetaObject::invokeMethod(
            this, [this] { Notify(); }, Qt::QueuedConnection);
    }
    void Reset() {
        beginResetModel();
        endResetModel();
    }

  private:
    QVariant Text(int col, int row) const {
        if (col < 0 || row < 0 || col >= grid_->cols_ || row >= grid_->rows_) return {};
        return QString::fromStdString(grid_->cells_[grid_->Index(col, row)]);
    }
    void Notify() {
        notice_pending_ = false;
        const int rows = rowCount({});
        const int cols = columnCount({});
        if (rows > 0 && cols > 0) emit dataChanged(index(0, 0), index(rows - 1, cols - 1));
        if (cols > 0) emit headerDataChanged(Qt::Horizontal, 0, cols - 1);
        if (rows > 0) emit headerDataChanged(Qt::Vertical, 0, rows - 1);
    }

    TStringGrid* grid_;
    bool notice_pending_ = false;
};

}  // namespace detail

namespace {

constexpr TPropertyInfo kStringGridProperties[] = {
    Property<&TStringGrid::SetColCount>("ColCount"),
    Property<&TStringGrid::SetRowCount>("RowCount"),
    Property<&TStringGrid::SetFixedCols>("FixedCols"),
    Property<&TStringGrid::SetFixedRows>("FixedRows"),
    Property<&TStringGrid::SetDefaultColWidth>("DefaultColWidth"),
    Property<&TStringGrid::SetDefaultRowHeight>("DefaultRowHeight"),
};

}  // namespace

constinit const TPropertyTable TStringGrid::kProperties{&TWinControl::kProperties,
                                                        kStringGridProperties};

TStringGrid::TStringGrid(TComponent* Owner) : TWinControl(Owner, new QTableView, true) {
    cells_.resize(static_cast<std::size_t>(cols_) * rows_);
    QTableView* view = View();
    model_ = new detail::GridModel(this, view);
    view->setModel(model_);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setTabKeyNavigation(false);
    view->setWordWrap(false);
    // A text wider than its cell is cut at the cell's edge, not shortened
    // with an ellipsis: the digits that show are the value's own.
    view->setTextElideMode(Qt::ElideNone);
    view->setCornerButtonEnabled(false);
    view->setGridStyle(Qt::SolidLine);
    view->setShowGrid(true);
    for (QHeaderView* header : {view->horizontalHeader(), view->verticalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setMinimumSectionSize(0);
        header->setHighlightSections(false);
        header->setSectionsClickable(false);
        header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    SetBounds(0, 0, 320, 120);
    ApplyGeometry();
}

QTableView* TStringGrid::View() const {
    return static_cast<QTableView*>(Widget());
}

std::size_t TStringGrid::Index(int col, int row) const {
    return static_cast<std::size_t>(row) * cols_ + col;
}

std::size_t TStringGrid::CheckedIndex(int col, int row) const {
    if (col < 0 || row < 0 || col >= cols_ || row >= rows_) {
        throw EInvalidOperation("Grid index out of range: column " + std::to_string(col) +
                                ", row " + std::to_string(row));
    }
    return Index(col, row);
}

const std::string& TStringGrid::Cells(int col, int row) const {
    return cells_[CheckedIndex(col, row)];
}

void TStringGrid::SetCells(int col, int row, std::string text) {
    cells_[CheckedIndex(col, row)] = std::move(text);
    model_->Changed();
}

void TStringGrid::Resize(int cols, int rows) {
    if (cols < 1 || rows < 1) throw EInvalidOperation("A grid has at least one row and column");
    if (cols < fixed_cols_ + 1 && fixed_cols_ > 0) fixed_cols_ = cols - 1;
    if (rows < fixed_rows_ + 1 && fixed_rows_ > 0) fixed_rows_ = rows - 1;
    std::vector<std::string> cells(static_cast<std::size_t>(cols) * rows);
    for (int r = 0; r < std::min(rows, rows_); ++r) {
        for (int c = 0; c < std::min(cols, cols_); ++c) {
            cells[static_cast<std::size_t>(r) * cols + c] = std::move(cells_[Index(c, r)]);
        }
    }
    cells_ = std::move(cells);
    cols_ = cols;
    rows_ = rows;
    model_->Reset();
    ApplyGeometry();
}

void TStringGrid::SetFixedCols(int count) {
    if (count < 0 || count > 1 || count >= cols_) {
        throw EInvalidOperation("Fixed columns must be 0 or 1 and fewer than the columns");
    }
    fixed_cols_ = count;
    model_->Reset();
    ApplyGeometry();
}

void TStringGrid::SetFixedRows(int count) {
    if (count < 0 || count > 1 || count >= rows_) {
        throw EInvalidOperation("Fixed rows must be 0 or 1 and fewer than the rows");
    }
    fixed_rows_ = count;
    model_->Reset();
    ApplyGeometry();
}

void TStringGrid::SetDefaultColWidth(int width) {
    default_col_width_ = std::max(width, 0);
    ApplyGeometry();
}

void TStringGrid::SetDefaultRowHeight(int height) {
    default_row_height_ = std::max(height, 0);
    ApplyGeometry();
}

void TStringGrid::ApplyGeometry() {
    QTableView* view = View();
    QHeaderView* top = view->horizontalHeader();
    QHeaderView* left = view->verticalHeader();
    top->setDefaultSectionSize(default_col_width_);
    left->setDefaultSectionSize(default_row_height_);
    top->setVisible(fixed_rows_ > 0);
    left->setVisible(fixed_cols_ > 0);
    top->setFixedHeight(default_row_height_);
    left->setFixedWidth(default_col_width_);
}

}  // namespace platform
