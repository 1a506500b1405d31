/*
 * Shows message windows: text windows drawn to their own surface in the message surface list, and
 * 16x16 icons that rise over their owner. Text can hold '#' references to common or stage
 * variables, which are replaced by their values. Setup stores the parameters, expands and measures
 * the text, then makes the surface and renders into it. Draw runs each frame: it counts down the
 * lifetime, re-expands the text on its interval, places the window and blits it. The window's
 * surface and bitmap stay at the same index in the two lists, so a replaced surface goes back into
 * the same slot.
 */
#include "objects/meswindow.h"

#include <cstdint>

#include "core/mainwnd.h"
#include "core/text.h"
#include "gamedata/savedata.h"
#include "gfx/blit.h"
#include "gfx/fill.h"
#include "gfx/font.h"
#include "gfx/globals.h"
#include "gfx/init.h"
#include "gfx/surface.h"
#include "objects/charabase.h"
#include "objects/displaypos.h"
#include "objects/gameobj.h"
#include "objects/objlists.h"
#include "platform/win/messages.h"
#include "scenes/sceneplay.h"
#include "scenes/surfacesets.h"

namespace {

// Index of the font used both to measure and to draw message text.
constexpr int kMessageFont = 1;
// The icon's rise is counted from this lifetime: 30 frames left rises 0 pixels, 10 left rises 5.
constexpr int kPopupFrames = 30;
// The opening box grows by a tenth each frame and reaches full size at this count.
constexpr int kOpeningFrames = 10;

// Variable numbers run 1..1000; a longer digit run stops growing once past that, so it cannot
// overflow and still leaves the reference as it is.
constexpr int kMaxVarNo = 1000;

// One parsed '#' reference: its end (one past its last byte) and what it asks for.
struct cVarRef {
  size_t m_nEnd = 0;
  int m_nNumber = 0;
  bool m_bDigits = false;
  // C picks a common variable and S a stage variable. If both are given, the common one is used.
  bool m_bCommon = false;
  bool m_bStage = false;
  // Only one digit is kept: the last digit after '_' wins, so "_12" gives width 2.
  int m_nWidth = 0;
  bool m_bPlus = false;
  bool m_bZeros = false;
};

// Reads digits and C/S letters in any order, then optionally '_' followed by a width digit and P/Z
// letters. Any other character ends the reference. For example, "#12s_3z." gives number 12, stage,
// width 3, zeros, and ends after the dot.
cVarRef ParseVarRef(const std::string& text, size_t hash) {
  cVarRef ref;
  bool format = false;
  size_t i = hash + 1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (format) {
        ref.m_nWidth = c - '0';
      } else {
        ref.m_bDigits = true;
        // For example, "#12345" grows through 1, 12, 123 and 1234, then stops, and 1234 is later
        // refused.
        if (ref.m_nNumber <= kMaxVarNo) ref.m_nNumber = ref.m_nNumber * 10 + (c - '0');
      }
    } else if (!format && (c == 'C' || c == 'c')) {
      ref.m_bCommon = true;
    } else if (!format && (c == 'S' || c == 's')) {
      ref.m_bStage = true;
    } else if (!format && c == '_') {
      format = true;
    } else if (format && (c == 'P' || c == 'p')) {
      ref.m_bPlus = true;
    } else if (format && (c == 'Z' || c == 'z')) {
      ref.m_bZeros = true;
    } else {
      if (c == '.') ++i;  // a closing dot belongs to the reference
      break;
    }
  }
  ref.m_nEnd = i;
  return ref;
}

// The value the reference names; false when it names none and stays in the text.
bool VarRefValue(const cVarRef& ref, int& value) {
  // Needs a number in 1..1000 and either the C letter, or the S letter with a play scene present.
  if (!ref.m_bDigits || ref.m_nNumber < 1 || ref.m_nNumber > kMaxVarNo) return false;
  if (ref.m_bCommon) {
    value = g_SaveData.m_vCommonVar.At(ref.m_nNumber);
    return true;
  }
  if (ref.m_bStage && g_pScenePlay) {
    value = g_pScenePlay->m_vStageVar.At(ref.m_nNumber);
    return true;
  }
  return false;
}

// Position of the surface in the message surface list; the list's size when it is not there.
int MesSurfaceIndex(const DDSURFACEDATA* surface) {
  // Matched by address, so only a pointer into Off_Msg itself is found.
  int index = 0;
  for (const DDSURFACEDATA& sd : Off_Msg) {
    if (&sd == surface) return index;
    ++index;
  }
  return index;
}

}  // namespace

void ExpandMessageVariables(std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    // Two-byte characters are stepped over whole, so their second byte is never read as '#'.
    if (IsSjisDoubleByte(text.c_str() + i)) {
      i += 2;
      continue;
    }
    if (text[i] != '#') {
      ++i;
      continue;
    }
    const cVarRef ref = ParseVarRef(text, i);
    int value = 0;
    // An unresolved reference stays in the text, and the scan moves on by one byte only.
    if (!VarRefValue(ref, value)) {
      ++i;
      continue;
    }
    std::string shown;
    FormatNumber(shown, value, ref.m_nWidth, ref.m_bZeros, ref.m_bPlus);
    text.replace(i, ref.m_nEnd - i, shown);
    // The scan resumes after the inserted digits, so they are never read as text to expand.
    i += shown.size();
  }
}

void MeasureMessageText(int& w, int& h, const std::string& text) {
  const Font& font = g_Font[kMessageFont];
  int size[2] = {0, 0};
  // The message font lays its text out on its pitch, with the glyph sheets or without them: it is
  // measured on that pitch, so that the window holds every character drawn. Only a proportional
  // font is measured by its extents.
  if (font.Cached() || font.m_nCharPitch) {
    font.MeasureText(size, text.c_str());
  } else {
    // A device context is only taken for the proportional case and released only if one was
    // obtained.
    HDC dc = GetDC(g_hMainWnd);
    font.GetTextExtent(size, dc, text.c_str());
    if (dc) ReleaseDC(g_hMainWnd, dc);
  }
  // The extra 2 leaves a one-pixel margin on each side, matching the (1,1) origin used by
  // RenderText.
  w = size[0] + 2;
  h = size[1] + 2;
}

// Sets up a new window, adding a new surface for a text window.
cMesWindow::cMesWindow(int kind, const std::string& text, int iconKind, int iconIndex, int iconFrame, int posMode,
                       int posUnit, int x, int y, int dx, int dy, int keepOnScreen, int fixed, int timeMode, int time,
                       int countFrozen, int ownerNo, int noOpening, int expand, int refresh, int refreshInterval,
                       int boxStyle, int hasId, int id) {
  Setup(kind, text, iconKind, iconIndex, iconFrame, posMode, posUnit, x, y, dx, dy, keepOnScreen, fixed, timeMode, time,
        countFrozen, ownerNo, noOpening, expand, refresh, refreshInterval, boxStyle, hasId, id, 0);
}

// Sets up the window again but draws into its current surface, with no new surface and no new size
// for it.
void cMesWindow::Reset(int kind, const std::string& text, int iconKind, int iconIndex, int iconFrame, int posMode,
                       int posUnit, int x, int y, int dx, int dy, int keepOnScreen, int fixed, int timeMode, int time,
                       int countFrozen, int ownerNo, int noOpening, int expand, int refresh, int refreshInterval,
                       int boxStyle, int hasId, int id) {
  Setup(kind, text, iconKind, iconIndex, iconFrame, posMode, posUnit, x, y, dx, dy, keepOnScreen, fixed, timeMode, time,
        countFrozen, ownerNo, noOpening, expand, refresh, refreshInterval, boxStyle, hasId, id, 1);
}

void cMesWindow::Setup(int kind, const std::string& text, int iconKind, int iconIndex, int iconFrame, int posMode,
                       int posUnit, int x, int y, int dx, int dy, int keepOnScreen, int fixed, int timeMode, int time,
                       int countFrozen, int ownerNo, int noOpening, int expand, int refresh, int refreshInterval,
                       int boxStyle, int hasId, int id, int reuseSurface) {
  m_nKind = kind;
  m_strText = text;
  // The unexpanded text is kept so Draw can expand it again on refresh.
  m_strSource = text;
  m_nIconKind = iconKind;
  m_nIconIndex = iconIndex;
  m_nIconFrame = iconFrame;
  m_nPosMode = posMode;
  m_nPosUnit = posUnit;
  m_nPosX = x;
  m_nPosY = y;
  m_nOfsX = dx;
  m_nOfsY = dy;
  m_bKeepOnScreen = keepOnScreen;
  m_bFixed = fixed;
  m_nTimeMode = timeMode;
  m_nTimeLeft = time;
  m_bCountFrozen = countFrozen;
  m_nOwnerNo = ownerNo;
  m_bExpand = expand;
  m_bRefresh = refresh;
  m_nRefreshInterval = refreshInterval;
  m_bBoxStyle = boxStyle;
  m_bHasId = hasId;
  m_nId = id;
  // Cleared anchor state, which KeepDisplayPlace works with.
  m_bAnchored = 0;
  m_nAnchorX = 0;
  m_nAnchorY = 0;

  if (m_bExpand) ExpandMessageVariables(m_strText);
  // Text windows take their measured size and the icon kinds 16x16. Any other kind keeps its
  // previous size.
  if (m_nKind == MESWIN_TEXT) {
    MeasureMessageText(m_nWidth, m_nHeight, m_strText);
  } else if (m_nKind == MESWIN_ITEM_ICON || m_nKind == MESWIN_FIXED_ICON) {
    m_nWidth = 16;
    m_nHeight = 16;
  }
  m_dOpenStep = 0;
  // The opening animation only plays for windows kept until a key, and not when noOpening is set.
  m_bOpening = m_nTimeMode == MESTIME_UNTIL_KEY && !noOpening;

  if (m_nKind != MESWIN_TEXT) return;
  // A new surface is appended at the end of the list.
  if (!reuseSurface) AllocSurface(Off_Msg.Size());
  RenderText(m_pSurface);
}

void cMesWindow::AllocSurface(int index) {
  int dtMemType = DTMEMORYTYPE_VIDEO_RT;
  if (lpDTCon) {
    // Little free video memory: the surface goes to system memory. An unknown total (0) counts as
    // enough.
    int freeMB = 0, totalMB = 0;
    QueryVideoMemory(&freeMB, &totalMB);
    // Video memory less than 20% free puts the surface in system memory. For example, 30 of 256 MB
    // is 11%. The product is taken in 64 bits.
    if (totalMB > 0 && static_cast<int64_t>(freeMB) * 100 / totalMB < 20) dtMemType = DTMEMORYTYPE_SYSTEM;
  }
  BOOL ok;
  // An index at or past the end appends. Otherwise the surface is inserted at the index and the
  // window takes that slot, with a negative index read as 0.
  if (index >= Off_Msg.Size()) {
    ok = DDAddSurfaceToList(Off_Msg, g_lstMesBD, m_nWidth, m_nHeight, 1, 0, dtMemType, nullptr);
    m_pSurface = &Off_Msg.back();
    m_pBitmap = &g_lstMesBD.back();
  } else {
    ok = DDInsertSurface(Off_Msg, g_lstMesBD, index, m_nWidth, m_nHeight, 1, 0, dtMemType, nullptr);
    if (index < 0) index = 0;
    m_pSurface = &Off_Msg.At(index);
    m_pBitmap = &g_lstMesBD.At(index);
  }
  if (!ok) {
    // The program closes; until then the window draws without a surface.
    CloseAfterFailure("the surface of a message window could not be made");
    ReleaseSurface();
  }
}

void cMesWindow::ReleaseSurface() {
  // Removes the surface and its bitmap from both lists. The pointers are cleared, so further calls
  // do nothing.
  if (m_pSurface) DDRemoveSurface(Off_Msg, g_lstMesBD, m_pSurface);
  m_pSurface = nullptr;
  m_pBitmap = nullptr;
}

void cMesWindow::RenderText(DDSURFACEDATA* surface) {
  if (!surface) return;
  // The surface is cleared to 0 before drawing, except on an 8-bit screen with lpDTCon.
  if (!(lpDTCon && DDScreenBpp == 8)) DDFillSurface(surface, 0);
  Font& font = g_Font[kMessageFont];
  if (m_bBoxStyle)
    font.DrawTextBox(surface, 1, 1, 0, 0, m_strText.c_str(), 0);
  else
    font.DrawText(surface, 1, 1, m_strText.c_str());
}

// Returns 0 only when a mode 1–6 owner is missing. Modes outside 0–10 leave the window at (0,0).
int cMesWindow::CalcScreenPos(int& x, int& y) {
  const int w = m_nWidth, h = m_nHeight;
  x = 0;
  y = 0;
  switch (m_nPosMode) {
    case 0:
      // Mode 0 centres on the 640x480 screen. For example, width 100 gives x 270.
      x = 320 - w / 2 + m_nOfsX;
      y = 240 - h / 2 + m_nOfsY;
      return 1;
    case 1: case 2: case 3: case 4: case 5: case 6: {
      const cCharaBase* owner = FindObjById(m_nOwnerNo);
      if (!owner) return 0;
      const cPicRect& pic = owner->m_PicRect;
      x = pic.m_nLeft + pic.m_nW / 2 - w / 2 + m_nOfsX;
      // (mode-1)%3 gives above for 1 and 4, below for 2 and 5, and centred for 3 and 6, always
      // centred across the owner's picture.
      switch ((m_nPosMode - 1) % 3) {
        case 0: y = pic.m_nTop - h + m_nOfsY; break;
        case 1: y = pic.m_nBottom + 1 + m_nOfsY; break;
        default: y = pic.m_nTop + pic.m_nH / 2 - h / 2 + m_nOfsY; break;
      }
      return 1;
    }
    default: break;
  }
  // Modes 7 to 10: a point on the screen or the stage, its top-left or its centre.
  if (m_nPosMode >= 7 && m_nPosMode <= 10)
    PlaceDisplayAtPoint(x, y, m_nPosUnit, m_nPosX, m_nPosY, m_nOfsX, m_nOfsY, w, h,
                        m_nPosMode == 8 || m_nPosMode == 10, m_nPosMode >= 9);
  return 1;
}

int cMesWindow::Draw(DDSURFACEDATA* target, int frozen) {
  // Lifetime.
  if (m_nTimeMode == MESTIME_BY_TIME && (m_bCountFrozen || !frozen)) {
    if (--m_nTimeLeft < 0) {
      ReleaseSurface();
      return 1;
    }
  }

  // Refresh of the expanded text.
  if (m_nKind == MESWIN_TEXT && m_bExpand && m_bRefresh && m_nRefreshInterval != 0 && g_pScenePlay &&
      g_pScenePlay->m_nPlayFrames % m_nRefreshInterval == 0) {
    std::string text = m_strSource;
    ExpandMessageVariables(text);
    if (text != m_strText) {
      m_strText = text;
      const int oldW = m_nWidth, oldH = m_nHeight;
      MeasureMessageText(m_nWidth, m_nHeight, m_strText);
      // A new size needs a new surface, which goes back in the old one's list position.
      if (m_nWidth != oldW || m_nHeight != oldH) {
        const int index = MesSurfaceIndex(m_pSurface);
        ReleaseSurface();
        AllocSurface(index);
      }
      RenderText(m_pSurface);
    }
  }

  // Position.
  int x = 0, y = 0;
  // A text window whose owner is gone is removed. Icon windows go on drawing at the zeroed
  // position.
  if (!CalcScreenPos(x, y) && m_nKind == MESWIN_TEXT) {
    ReleaseSurface();
    return 1;
  }
  KeepDisplayPlace(x, y, m_nPosMode == 0 || m_nPosMode == 7 || m_nPosMode == 8, m_bFixed, m_bAnchored, m_nAnchorX,
                   m_nAnchorY);
  // The top limit is 20. The right test uses 638 but places at 640 - width. For example, width 100
  // at x 539 moves to 540.
  if (m_bKeepOnScreen) {
    if (x < 0) x = 0;
    else if (x + m_nWidth > 638) x = 640 - m_nWidth;
    if (y < 20) y = 20;
    else if (y + m_nHeight > 478) y = 480 - m_nHeight;
  }

  // Drawing.
  const int rise = (kPopupFrames - m_nTimeLeft) / 4;
  switch (m_nKind) {
    case MESWIN_TEXT: {
      // A lost surface is drawn again before use.
      if (m_pSurface && m_pSurface->bLost) {
        RenderText(m_pSurface);
        m_pSurface->bLost = 0;
      }
      if (m_strText.empty()) break;
      if (m_bOpening) {
        m_dOpenStep += 1;
        // During the first 10 steps only the growing box is drawn, and only in box style. For
        // example, step 5 gives half the size.
        if (m_dOpenStep < kOpeningFrames) {
          if (m_bBoxStyle) {
            const double s = m_dOpenStep * 0.1;
            const int bw = TruncToInt(s * m_nWidth), bh = TruncToInt(s * m_nHeight);
            g_Font[kMessageFont].DrawWindow(target, x + m_nWidth / 2 - bw / 2, y + m_nHeight / 2 - bh / 2, bw, bh);
          }
          break;
        }
        m_bOpening = 0;
      }
      // The text goes to the screen whatever the target.
      if (m_pSurface) DDBlt(&BackBuffer, x, y, m_nWidth, m_nHeight, m_pSurface, 0, 0, 1);
      break;
    }
    case MESWIN_ITEM_ICON:
      DrawGraphicCell(target, x, y - rise, m_nIconKind, m_nIconIndex, m_nIconFrame);
      break;
    case MESWIN_FIXED_ICON:
      // Fixed icons come from the accessory sheet's 16x16 cell at (0,48).
      DDBlt(target, x, y - rise, 16, 16, &g_AppSurface[kAccessorySheet], 0, 48, 1);
      break;
    default: break;
  }
  return 0;
}
