/*
 * Turns the column tables into CSV text: header lines on one side, the matching rows of cells on
 * the other. Both sides walk the same table in the same order, so a cell lands under its name only
 * while their rules for skipping columns agree. Object columns are joined by commas, whereas trait
 * pieces carry a leading comma and can be appended directly.
 */
#include "report/columns.h"

#include <cstdio>

std::string formattedCell(const CellValue& value, CellFormat format) {
  char buffer[64];
  switch (format) {
    case CellFormat::text: return csvField(std::string(value.text));
    case CellFormat::count: return std::to_string(value.count);
    case CellFormat::flag: return value.count != 0 ? "1" : "0";
    // Nine significant digits bring a float back exactly when read; a double needs the seventeen
    // used below.
    case CellFormat::single: std::snprintf(buffer, sizeof buffer, "%.9g", double(value.single)); return buffer;
    case CellFormat::real: break;
  }
  std::snprintf(buffer, sizeof buffer, "%.17g", value.real);
  return buffer;
}

std::string csvHeaderLine(bool withThresholds, const std::string& traitColumns) {
  std::string line;
  for (const ObjectColumn& column : objectColumns) {
    // objectCells must skip under the same condition, or later cells shift against the header.
    if (column.kind == ColumnKind::threshold && !withThresholds) continue;
    if (!line.empty()) line += ',';
    line += column.name;
  }
  return line + traitColumns + "\r\n";
}

std::string objectColumnsOfKind(ColumnKind kind) {
  std::string columns;
  for (const ObjectColumn& column : objectColumns)
    if (column.kind == kind) columns += "," + std::string(column.name);
  return columns;
}

namespace {

// Whether an object's cell of this kind is filled; a threshold column that
// is not in the file is left out before.
bool filled(const ObjectRow& row, ColumnKind kind) {
  switch (kind) {
    case ColumnKind::position: return row.positionColumns;
    case ColumnKind::slope: return row.slopeColumns && row.object->hasFit;
    case ColumnKind::threshold: return row.thresholdsChosen;
    default: return true;
  }
}

}  // namespace

std::string objectCells(const ObjectRow& row) {
  std::string cells;
  // A flag, since an empty first cell would leave the text empty and lose its comma.
  bool first = true;
  for (const ObjectColumn& column : objectColumns) {
    if (column.kind == ColumnKind::threshold && !row.withThresholds) continue;
    if (!first) cells += ',';
    first = false;
    if (filled(row, column.kind)) cells += formattedCell(column.value(row), column.format);
  }
  return cells;
}

// N edges give N + 1 names; without edges the single class is "all".
std::vector<std::string> classNames(const std::vector<std::string>& edges) {
  std::vector<std::string> names;
  if (edges.empty()) return {"all"};
  names.push_back("below_" + edges.front());
  for (std::size_t k = 1; k < edges.size(); ++k) names.push_back(edges[k - 1] + "_to_" + edges[k]);
  names.push_back("from_" + edges.back());
  return names;
}

std::string traitColumnsHeader(const std::vector<std::string>& names) {
  std::string header;
  for (const TraitColumn& column : traitColumnTable) {
    if (!column.byClass) {
      header += "," + csvField(column.name);
      continue;
    }
    for (const std::string& name : names) header += "," + csvField(column.name + ("_" + name));
  }
  return header;
}

std::string traitColumnsStart() {
  const TraitColumn& first = traitColumnTable[0];
  // A by-class name continues with its class, so the prefix stops at the underscore.
  return "," + std::string(first.name) + (first.byClass ? "_" : ",");
}

std::string traitColumns(const Traits& t) {
  std::string row;
  for (const TraitColumn& column : traitColumnTable) {
    // without traits only what was not traced is told, when there is some
    const bool filled = !t.refused || (column.untraced && t.untracedObjects > 0);
    const int classes = column.byClass ? t.classes : 1;
    // An unfilled cell still writes its comma, which keeps the row's width.
    for (int k = 0; k < classes; ++k) row += "," + (filled ? formattedCell(column.value(t, k), column.format) : "");
  }
  return row;
}

// One comma a cell: 14 single columns and 4 by class make 26 for three classes.
std::string emptyTraitCells(int classes) { return std::string(traitCellCount(classes), ','); }
