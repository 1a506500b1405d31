/*
 * Keeps a list of menu commands, each with an enabled flag and a label, and turns it into window
 * layouts. The visible rows count only the enabled commands; GetCmdNum maps a row back to its
 * index in the list, and LayoutCmdWindow gathers that mapping for every row. Widths are the widest
 * label or text, measured with SjisCharCount, plus one cell, in 16-pixel cells; the X helpers
 * centre the same width on a given point.
 */
#include "gamedata/cmd.h"

#include <algorithm>

#include "core/log.h"
#include "core/text.h"
#include "gamedata/systemdata.h"

namespace {
constexpr int kCellPixels = 16;

}  // namespace

cCmd::cCmd() {
  // The fields are registered before Clear, and m_bEnable is set after it, so a new command starts
  // enabled.
  RegisterFields(g_nDataVersion);
  Clear();
  m_bEnable = 1;
}

void cCmd::RegisterFields(int /*version*/) {
  ClearFields();
  AddField32(&m_bEnable);
  AddString(&m_strLabel);
}

int cCmd::GetEnableNum(const cCmdList& list) {
  return static_cast<int>(std::count_if(list.begin(), list.end(), [](const cCmd& c) { return c.m_bEnable != 0; }));
}

int cCmd::GetCmdNum(int row, const cCmdList& list) {
  int enabled = 0;
  for (int i = 0; i < list.Size(); ++i) {
    // Row counts from 0 over enabled commands only: with enabled flags 1, 0, 1, row 1 gives index
    // 2.
    if (list.At(i).m_bEnable && ++enabled == row + 1) return i;
  }
  // A row past the last enabled command raises the error box and falls back to index 0.
  DebugErrorBoxF("cCmd::GetCmdNum 番号が不正です！");
  return 0;
}

namespace {
// The widest label among the enabled commands, in characters.
int WidestEnabledLabel(const cCmdList& list) {
  int w = 0;
  for (const cCmd& c : list)
    if (c.m_bEnable) w = std::max(w, SjisCharCount(c.m_strLabel));
  return w;
}

int WidestText(int first, int count) {
  int w = 0;
  for (int i = first; i < first + count; ++i) w = std::max(w, SjisCharCount(g_SystemData.m_vText.At(i)));
  return w;
}
}  // namespace

cCmdWindowLayout LayoutCmdWindow(const cCmdList& list) {
  cCmdWindowLayout layout;
  int w = WidestEnabledLabel(list);
  // With no enabled command, or only empty labels, the layout stays undrawn.
  if (w == 0) return layout;
  int n = cCmd::GetEnableNum(list);
  layout.bDraw = true;
  // One extra cell is added to the widest label: a widest label of 5 characters gives (5 + 1) × 16
  // = 96 pixels.
  layout.nWidth = (w + 1) * kCellPixels;
  layout.nHeight = n * kCellPixels;
  for (int r = 0; r < n; ++r) layout.vRowCmd.push_back(cCmd::GetCmdNum(r, list));
  return layout;
}

int GetCmdWindowX(int centreX, const cCmdList& list) {
  int w = WidestEnabledLabel(list);
  if (w == 0) return centreX;
  // The same width as LayoutCmdWindow, so the window is centred on centreX.
  return centreX - ((w + 1) * kCellPixels) / 2;
}

cTextBoxLayout LayoutTextBox(int first, int count, int cursorColumn) {
  cTextBoxLayout layout;
  if (count <= 0) return layout;
  int c = cursorColumn ? 1 : 0;
  layout.bDraw = true;
  layout.nWidth = (WidestText(first, count) + c) * kCellPixels;
  layout.nHeight = count * kCellPixels;
  for (int i = first; i < first + count; ++i) {
    // The cursor column is a leading space on each line and one extra cell of width.
    if (c) layout.strText += ' ';
    layout.strText += g_SystemData.m_vText.At(i);
    layout.strText += '\n';
  }
  return layout;
}

int GetTextBoxX(int centreX, int first, int count, int cursorColumn) {
  int c = cursorColumn ? 1 : 0;
  return centreX - ((WidestText(first, count) + c) * kCellPixels) / 2;
}
