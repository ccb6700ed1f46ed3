/*
 * Fills one grid row with fixed texts, one for each listed property, each placed under the column
 * that ColumnOf gives for that property; the benchmarks call it once for each row AddRow returns,
 * to build a run of the wanted size.
 */
#pragma once

#include "experiment/column_table.h"
#include "app/window/data_grid.h"

#include <utility>

namespace oxtiva::bench
{

// One data row as the assembly writes it, with the widths of real values, so that files
// and journals grow by what a real run's rows take.
inline void FillTypicalRow(TStringGrid& grid, int row)
{
    // Fourteen property and text pairs; a column whose property is not listed gets no text from
    // this call.
    const std::pair<TProperty, const char*> cells[] = {{TProperty::Time, "1234.56"},
                                                       {TProperty::PumpV, "1.23456E-1"},
                                                       {TProperty::PumpI, "-1.234E-4"},
                                                       {TProperty::Mode, "15"},
                                                       {TProperty::Date, "2020-05-17_14:03"},
                                                       {TProperty::CellpO2, "2.100000E-05"},
                                                       {TProperty::Temp, "845.30"},
                                                       {TProperty::FlushpO2, "2.10E-1"},
                                                       {TProperty::RCpO2, "0.123"},
                                                       {TProperty::StablepO2, "True"},
                                                       {TProperty::RCI, "-0.004"},
                                                       {TProperty::StableI, "True"},
                                                       {TProperty::Step, "3"},
                                                       {TProperty::SetPoint, "-6"}};
    // The texts are plain ASCII, so fromLatin1 copies them byte for byte; ColID, not the list's
    // order, picks the column each text lands in.
    for (const auto& [property, text] : cells)
        grid.SetCell(ColumnOf(property).ColID, row, QString::fromLatin1(text));
}

} // namespace oxtiva::bench
