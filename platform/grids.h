// TStringGrid: a table of texts, addressed by column then row.
//
// The first row and the first column are fixed (FixedRows, FixedCols 1): they
// stay in view while the rest scrolls, drawn like headers. Cells are not
// editable by the user; the program writes them with SetCells. The table is a
// Qt model-backed view: a write stores the text, and when the program next
// waits the view hears once of the cells whose text now differs from what it
// last showed. A run that writes every cell costs one repaint of the cells in
// view, not one per cell, and a run that leaves every text as it was costs
// none. The fixed row and column are told apart and only when one of their
// texts changed, since that makes Qt lay the whole table out again; the
// section sizes are fixed, so texts never change the layout.
#pragma once

#include <string>
#include <vector>

#include "platform/controls.h"

class QTableView;

namespace platform {

namespace detail {
class GridModel;
}

class TStringGrid : public TWinControl {
  public:
    static constexpr std::string_view kClassName = "TStringGrid";
    std::string_view ClassName() const override { return kClassName; }

    explicit TStringGrid(TComponent* Owner);

    int ColCount() const { return cols_; }
    int RowCount() const { return rows_; }
    // Cells that stay inside the new size keep their texts.
    void SetColCount(int count) { Resize(count, rows_); }
    void SetRowCount(int count) { Resize(cols_, count); }
    int FixedCols() const { return fixed_cols_; }
    int FixedRows() const { return fixed_rows_; }
    void SetFixedCols(int count);  // 0 or 1
    void SetFixedRows(int count);  // 0 or 1
    int DefaultColWidth() const { return default_col_width_; }
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return default_row_height_; }
    void SetDefaultRowHeight(int height);

    // EInvalidOperation for a cell outside the table.
    const std::string& Cells(int col, int row) const;
    void SetCells(int col, int row, std::string text);

    QTableView* View() const;

    static const TPropertyTable kProperties;
    const TPropertyTable& Properties() const override { return kProperties; }

  private:
    friend class detail::GridModel;

    std::size_t Index(int col, int row) const;
    // Index, or EInvalidOperation for a cell outside the table.
    std::size_t CheckedIndex(int col, int row) const;
    void Resize(int cols, int rows);
    void ApplyGeometry();

    int cols_ = 5;
    int rows_ = 5;
    int fixed_cols_ = 1;
    int fixed_rows_ = 1;
    int default_col_width_ = 64;
    int default_row_height_ = 24;
    std::vector<std::string> cells_;      // row after row
    detail::GridModel* model_ = nullptr;  // belongs to the view
};

}  // namespace platform
