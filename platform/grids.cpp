#include "platform/grids.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cstring>

namespace platform {

namespace detail {

// The scrolling part of the grid is the model's table; the fixed row and
// column are its header texts.
class GridModel final : public QAbstractTableModel {
  public:
    GridModel(TStringGrid* grid, QObject* parent)
        : QAbstractTableModel(parent),
          grid_(grid),
          shown_(grid->cells_),
          written_(shown_.size(), 0) {}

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

    // The text of a cell was written: note the cell, and tell the view once,
    // when the program next waits, about the cells whose text differs from
    // what it last showed.
    void Written(std::size_t index) {
        if (!written_[index]) {
            written_[index] = 1;
            written_list_.push_back(index);
        }
        if (notice_pending_) return;
        notice_pending_ = true;
        QMetaObject::invokeMethod(
            this, [this] { Notify(); }, Qt::QueuedConnection);
    }
    // The shape of the table changed: the view reads everything anew.
    void Reset() {
        beginResetModel();
        shown_ = grid_->cells_;
        written_.assign(shown_.size(), 0);
        written_list_.clear();
        endResetModel();
    }

  private:
    // Inclusive bounds of the changed sections of one part of the table.
    struct Span {
        int first = INT_MAX;
        int last = -1;
        void Add(int i) {
            first = std::min(first, i);
            last = std::max(last, i);
        }
        bool Empty() const { return last < 0; }
    };

    QVariant Text(int col, int row) const {
        if (col < 0 || row < 0 || col >= grid_->cols_ || row >= grid_->rows_) return {};
        return QString::fromStdString(grid_->cells_[grid_->Index(col, row)]);
    }

    // One notice for the changed cells (their bounding range) and one for
    // each header whose texts changed. A header notice makes Qt's views lay
    // out their items again, so it is sent only when a header text changed.
    void Notify() {
        notice_pending_ = false;
        const int fixed_cols = grid_->fixed_cols_;
        const int fixed_rows = grid_->fixed_rows_;
        Span rows, cols, top, left;
        for (const std::size_t i : written_list_) {
            written_[i] = 0;
            if (grid_->cells_[i] == shown_[i]) continue;
            shown_[i] = grid_->cells_[i];
            const int row = static_cast<int>(i / grid_->cols_);
            const int col = static_cast<int>(i % grid_->cols_);
            if (row >= fixed_rows && col >= fixed_cols) {
                rows.Add(row - fixed_rows);
                cols.Add(col - fixed_cols);
            } else if (row >= fixed_rows) {
                left.Add(row - fixed_rows);
            } else if (col >= fixed_cols) {
                top.Add(col - fixed_cols);
            }  // the corner cell of the fixed row and column is not shown
        }
        written_list_.clear();
        if (!rows.Empty()) {
            emit dataChanged(index(rows.first, cols.first), index(rows.last, cols.last),
                             {Qt::DisplayRole});
        }
        if (!top.Empty()) emit headerDataChanged(Qt::Horizontal, top.first, top.last);
        if (!left.Empty()) emit headerDataChanged(Qt::Vertical, left.first, left.last);
    }

    TStringGrid* grid_;
    std::vector<std::string> shown_;  // the texts as the view last heard of them
    std::vector<char> written_;       // per cell: written since the last notice
    std::vector<std::size_t> written_list_;
    bool notice_pending_ = false;
};

// Paints a cell as Qt's item delegate does under the Fusion style, with
// the text laid out once. Qt's own path lays the text out three or four times
// (for the text's size, for eliding, for drawing), and that was most of the
// cost of painting the table. Cells the plain path does not cover exactly (a
// focus frame, an icon, a check box, wrapped or elided text, text beyond
// printable ASCII, another style) go Qt's own way.
class GridDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        if (!Plain(opt, style) || !PaintPlain(painter, opt, style)) {
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        }
    }

  private:
    static bool Plain(const QStyleOptionViewItem& opt, const QStyle* style) {
        constexpr auto kOther = QStyleOptionViewItem::WrapText |
                                QStyleOptionViewItem::HasCheckIndicator |
                                QStyleOptionViewItem::HasDecoration;
        if ((opt.features & kOther) ||
            (opt.state & (QStyle::State_HasFocus | QStyle::State_Editing)))
            return false;
        if (std::strcmp(style->metaObject()->className(), "QFusionStyle") != 0) return false;
        for (const QChar c : opt.text) {
            if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
        }
        return true;
    }

    // The steps of QCommonStyle's CE_ItemViewItem for a cell with text only:
    // the panel, then the text in the palette's colour, one line, vertically
    // placed by its rounded height, cut at the cell's edges. False, having
    // painted nothing, where the text would be elided.
    static bool PaintPlain(QPainter* painter, const QStyleOptionViewItem& opt,
                           const QStyle* style) {
        const int margin =
            style->proxy()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
        const QRect text_rect = opt.rect.adjusted(margin, 0, -margin, 0);
        QTextLayout layout;
        if (!opt.text.isEmpty()) {
            QTextOption text_option;
            text_option.setWrapMode(QTextOption::ManualWrap);
            text_option.setTextDirection(opt.direction);
            text_option.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
            layout.setText(opt.text);
            layout.setFont(opt.font);
            layout.setTextOption(text_option);
            layout.setCacheEnabled(true);  // drawn with the glyphs the layout found
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(text_rect.width());
            line.setPosition(QPointF(0, 0));
            layout.endLayout();
            if (opt.textElideMode != Qt::ElideNone && line.naturalTextWidth() > text_rect.width()) {
                return false;
            }
        }

        painter->save();
        painter->setClipRect(opt.rect);
        style->proxy()->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
        if (!opt.text.isEmpty()) {
            QPalette::ColorGroup group =
                (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
            if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
                group = QPalette::Inactive;
            painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected)
                                                         ? QPalette::HighlightedText
                                                         : QPalette::Text));
            const QRect placed =
                QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment,
                                    layout.boundingRect().size().toSize(), text_rect);
            layout.draw(painter, QPointF(text_rect.x(), placed.top()));
        }
        painter->restore();
        return true;
    }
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
    view->setItemDelegate(new detail::GridDelegate(view));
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
    const std::size_t index = CheckedIndex(col, row);
    cells_[index] = std::move(text);
    model_->Written(index);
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
