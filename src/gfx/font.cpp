/*
 * Draws text for the program's fonts, using GDI on DirectDraw surfaces or a D3DX font and sprite
 * when lpDTCon is set. Font::Create builds the device objects and takes a counted share of the
 * static Work surface, which the last holder releases. For fast fonts it also builds two FastFont
 * glyph sheets: a grid of single-byte cells, and a sheet of two-byte characters seeded from a
 * fixed list and extended on demand. DrawText draws either straight onto a render target, or into
 * Work and then blits the used area; when cached, each glyph is blitted from a sheet instead.
 * Restore redraws the sheets after a loss.
 */
#include "gfx/font.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "gfx/blit.h"
#include "gfx/drawstate.h"
#include "gfx/fill.h"
#include "gfx/globals.h"
#include "gfx/layer.h"
#include "gfx/lock.h"
#include "gfx/quad.h"
#include "gfx/screenfx.h"
#include "gfx/surface.h"
#include "platform/text/fontface.h"
#include "platform/win/messages.h"

// Holds each created font once: Create adds it and the destructor removes it.
std::vector<Font*> DDFontList;

namespace {
// The fonts that use the shared work surface.
int g_nWorkHolders = 0;
}  // namespace

// These are the two-byte characters that RenderFullAdd(0) seeds into each full-width sheet, in
// cell order.
const char DDFixedFullWidthChars[] =
    "０１２３４５６７８９ー～、。．！？「」（）｛｝・…※→↑↓←＋－＝○●×ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺａｂ"
    "ｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚあいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもや"
    "ゆよらりるれろわをんがぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽぁぃぅぇぉっゃゅょアイウエオカキクケコサシスセソタ"
    "チツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲンガギグゲゴザジズゼゾダヂヅデドバビブベボヴパピプペポァィゥェ"
    "ォッャュョ□■☆★％＆＜＞：";
// Where narrow literals keep UTF-8 (the fuzz build) the list is longer; it holds the same characters.
static_assert(sizeof("あ") != 3 || sizeof(DDFixedFullWidthChars) == 258 * 2 + 1,
              "the fixed list holds 258 two-byte characters");

// ---- Glyph sheets ----

BOOL FastFont::Create(int kind, int cellWidth, int cellHeight, int columns, int rows) {
  // Recreating drops the old sheet and all glyphs. Every two-byte key maps to -1 (absent), and
  // each cell's ink is reset as ForgetInk does.
  DDReleaseSurface(&m_Sheet);
  m_Sheet = DDSURFACEDATA();
  m_nSheetKind = kind;
  m_nCellWidth = cellWidth;
  m_nCellHeight = cellHeight;
  m_nColumns = columns;
  m_nRows = rows;
  // Capacity is columns * rows; a negative product leaves the ink list empty.
  m_nCapacity = columns * rows;
  m_GlyphList.clear();
  m_Lookup.assign(65536, -1);
  m_Ink.assign(static_cast<size_t>(std::max(m_nCapacity, 0)), FASTFONTINK{});
  m_nCount = 0;
  // Returns whether the sheet surface, sized to the whole grid, was created.
  return DDCreateSurface(&m_Sheet, columns * cellWidth, rows * cellHeight, 1, 0, 0, nullptr, 0);
}

int FastFont::AddChar(const char* character) {
  // A full sheet refuses new characters and returns 0, so callers draw directly instead.
  if (m_nCount >= m_nCapacity) return 0;
  FASTFONTGLYPH g{};
  g.szChar[0] = character[0];
  g.szChar[1] = character[1];
  g.nIndex = m_nCount;
  // Cells fill left to right, then down: with 32 columns of 16-pixel cells, cell 33 sits at (16,
  // 16).
  g.nX = (m_nCount % m_nColumns) * m_nCellWidth;
  g.nY = (m_nCount / m_nColumns) * m_nCellHeight;
  int16_t& slot = m_Lookup[static_cast<uint8_t>(character[0]) << 8 | static_cast<uint8_t>(character[1])];
  // Find returns only the first glyph added for a key; a duplicate still takes a cell.
  if (slot < 0) slot = static_cast<int16_t>(m_GlyphList.size());
  m_GlyphList.push_back(g);
  ++m_nCount;
  return 1;
}

// Single-byte cells are indexed by the byte itself, so byte 65 on a 16-column sheet reads column
// 1, row 4.
int FastFont::DrawCell(DDSURFACEDATA* dst, int x, int y, unsigned char b, DWORD flags) {
  return DrawCellAt(dst, x, y, b, (b % m_nColumns) * m_nCellWidth, (b / m_nColumns) * m_nCellHeight, flags);
}

void FastFont::ForgetInk() { std::fill(m_Ink.begin(), m_Ink.end(), FASTFONTINK{}); }

void FastFont::ForgetInk(int cell) {
  if (cell >= 0 && static_cast<size_t>(cell) < m_Ink.size()) m_Ink[static_cast<size_t>(cell)] = FASTFONTINK{};
}

// When the ink is known, only the inked box is blitted, offset equally on sheet and target. A cell
// with no ink draws nothing but still reports 1. Otherwise the whole cell is blitted.
int FastFont::DrawCellAt(DDSURFACEDATA* dst, int x, int y, int cell, int sx, int sy, DWORD flags) {
  FASTFONTINK ink;
  if (!InkOf(cell, flags, &ink)) return DDBlt(dst, x, y, m_nCellWidth, m_nCellHeight, &m_Sheet, sx, sy, flags);
  if (ink.w <= 0 || ink.h <= 0) return 1;
  return DDBlt(dst, x + ink.x, y + ink.y, ink.w, ink.h, &m_Sheet, sx + ink.x, sy + ink.y, flags);
}

bool FastFont::InkOf(int cell, DWORD flags, FASTFONTINK* ink) {
  // A keyed blit on the standard blend leaves the target under a texel of alpha 0 as it is, when the
  // stage's alpha keeps that 0 (the texel's alpha alone or multiplied by the colour's). A lost sheet
  // holds no glyphs to measure.
  if (!lpDTCon || flags != 1 || DDScreenBpp != 32 || lpDTCon->TextureFormat != D3DFMT_A8R8G8B8 || m_Sheet.bLost)
    return false;
  const DWORD op = lpDTCon->dwAlphaOp;
  if (op != D3DTOP_SELECTARG1 && op != D3DTOP_MODULATE && op != D3DTOP_MODULATE2X && op != D3DTOP_MODULATE4X)
    return false;
  // Cells outside the ink list also fall back to whole-cell blits. The first unmeasured cell makes
  // MeasureInk scan every unmeasured cell at once.
  if (cell < 0 || static_cast<size_t>(cell) >= m_Ink.size()) return false;
  if (m_Ink[static_cast<size_t>(cell)].w < 0 && !MeasureInk()) return false;
  *ink = m_Ink[static_cast<size_t>(cell)];
  return true;
}

// Scans the locked 32-bit sheet for texels with non-zero alpha, one cell at a time. Cells already
// measured are skipped, and a cell running past the sheet's edge gets the full cell so it blits
// whole. An empty cell gets a zero box.
bool FastFont::MeasureInk() {
  cDDLock lock;
  if (!lock.Lock(&m_Sheet) || lock.m_nBytesPerPixel != 4 || !lock.m_lpSD || m_nCellWidth <= 0) return false;
  const int sheetWidth = lock.m_lpSD->nWidth, sheetHeight = lock.m_lpSD->nHeight;
  for (size_t cell = 0; cell < m_Ink.size(); ++cell) {
    FASTFONTINK& ink = m_Ink[cell];
    if (ink.w >= 0) continue;
    const int cx = static_cast<int>(cell) % m_nColumns * m_nCellWidth;
    const int cy = static_cast<int>(cell) / m_nColumns * m_nCellHeight;
    if (cx + m_nCellWidth > sheetWidth || cy + m_nCellHeight > sheetHeight) {
      ink = {0, 0, static_cast<int16_t>(m_nCellWidth), static_cast<int16_t>(m_nCellHeight)};
      continue;
    }
    int left = m_nCellWidth, right = -1, top = m_nCellHeight, bottom = -1;
    for (int j = 0; j < m_nCellHeight; ++j) {
      const uint32_t* row = lock.Row32(cy + j) + cx;
      for (int i = 0; i < m_nCellWidth; ++i) {
        if ((row[i] >> 24) == 0) continue;
        left = std::min(left, i), right = std::max(right, i);
        top = std::min(top, j), bottom = j;
      }
    }
    if (right < 0) {
      ink = {0, 0, 0, 0};
      continue;
    }
    // Whole groups of eight columns, which the device copies eight at a time, inside the cell.
    const int w = std::min(m_nCellWidth, (right - left + 1 + 7) & ~7);
    left = std::min(left, m_nCellWidth - w);
    ink = {static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(w),
           static_cast<int16_t>(bottom - top + 1)};
  }
  return true;
}

const FASTFONTGLYPH* FastFont::Find(const char* character) const {
  // Returns null before Create has run, or for a key with no glyph.
  if (m_Lookup.empty()) return nullptr;
  int16_t slot = m_Lookup[static_cast<uint8_t>(character[0]) << 8 | static_cast<uint8_t>(character[1])];
  return slot < 0 ? nullptr : &m_GlyphList[static_cast<size_t>(slot)];
}

// Draws from the glyph's own cell index and position, and reports 1 whether or not the blit
// succeeds.
int FastFont::DrawChar(DDSURFACEDATA* dst, int x, int y, const char* character, DWORD flags) {
  const FASTFONTGLYPH* g = Find(character);
  if (!g) return 0;
  DrawCellAt(dst, x, y, g->nIndex, g->nX, g->nY, flags);
  return 1;
}

// ---- Fonts ----

namespace {

// Both bytes must be non-zero, so a lead byte just before the terminator is treated as a single
// byte.
bool IsDoubleByteAt(const char* p) { return p[0] && p[1] && IsSjisDoubleByte(p); }

// With lpDTCon the palette entry becomes an opaque ARGB colour. Otherwise the channels are laid
// out blue, green, red from high to low, the GDI colour order. At 16 bpp they are first scaled
// from the format maxima to 0-255, so 31 of 31 gives 255.
DWORD ColourOf(int colorNo) {
  const PALETTEENTRY& e = DDPalette[std::clamp(colorNo, 0, 255)];
  if (lpDTCon) return 0xFF000000u | DWORD(e.peRed) << 16 | DWORD(e.peGreen) << 8 | e.peBlue;
  DWORD r = e.peRed, g = e.peGreen, b = e.peBlue;
  if (DDScreenBpp == 16) {
    if (DDPixelFormat[4]) r = r * 255 / DDPixelFormat[4];
    if (DDPixelFormat[5]) g = g * 255 / DDPixelFormat[5];
    if (DDPixelFormat[6]) b = b * 255 / DDPixelFormat[6];
  }
  return std::min<DWORD>(b, 255) << 16 | std::min<DWORD>(g, 255) << 8 | std::min<DWORD>(r, 255);
}

// True when the surface has the device object of the interface in use.
bool HasSurface(const DDSURFACEDATA* sd) {
  if (!sd) return false;
  if (lpDTCon) return sd->lpDT && sd->lpDT->lpSurface;
  return sd->lpDDData && sd->lpDDData->lpDDSurface;
}

// Sets the device's render target to the surface inside a scene, with the sprite begun.
bool BeginD3DXDrawing(ID3DXSprite* sprite, DDSURFACEDATA* target) {
  // Fails only if the scene cannot begin. A target without a Direct3D surface leaves the current
  // render target in place.
  if (!DDBeginScene()) return false;
  if (target && target->lpDT && target->lpDT->lpSurface) lpDevice->SetRenderTarget(0, target->lpDT->lpSurface);
  if (sprite) sprite->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE);
  return true;
}

// Pairs with BeginD3DXDrawing and restores the render target even when there is no sprite.
void EndD3DXDrawing(ID3DXSprite* sprite) {
  if (sprite) sprite->End();
  DDRestoreRenderTarget();
}

// Text formatted into at most size - 1 bytes, cut without splitting a two-byte character.
std::string BoundedFormat(size_t size, const char* format, va_list args) {
  std::string text = StrVPrintf(format, args);
  return SjisCut(text, size - 1);
}

}  // namespace

Font::~Font() {
  DDFontList.erase(std::remove(DDFontList.begin(), DDFontList.end(), this), DDFontList.end());
  // Device objects are released only while a DirectDraw or Direct3D interface is present.
  if (lpDTCon || lpDDCon) ReleaseFontObject(this);
  ReleaseWork();  // after the library's end, only the count
}

// The flag makes a second call do nothing, so both the destructor and ReleaseFontObject can call
// it. The last holder frees Work, but only while an interface exists.
void Font::ReleaseWork() {
  if (!m_bHoldsWork) return;
  m_bHoldsWork = false;
  if (--g_nWorkHolders == 0 && (lpDTCon || lpDDCon)) DDReleaseSurface(&Work);
}

void Font::DeleteSheets() {
  // Frees both glyph sheets and nulls their pointers, so repeated calls are harmless.
  for (FastFont** sheet : {&m_lpFastFont_Half, &m_lpFastFont_FullAdd}) {
    if (!*sheet) continue;
    DDReleaseSurface(&(*sheet)->m_Sheet);
    delete *sheet;
    *sheet = nullptr;
  }
}

bool Font::IconStripPresent() const { return HasSurface(m_lpIconSD); }

BOOL Font::Create(const char* face, int charWidth, int charHeight, int pitch, int lineHeight, int colorNo,
                  DDSURFACEDATA* frame, int frameWidth, int frameColorNo, DDSURFACEDATA* icon, int fastFont) {
  // Returns FALSE without touching any member when no interface exists.
  if (!lpDTCon && !lpDDCon) return FALSE;
  m_lpszFace = face ? face : "";
  m_nCharWidth = charWidth;
  m_nCharHeight = charHeight;
  m_nCharPitch = pitch;
  m_nLineHeight = lineHeight;
  m_nColorNo = colorNo;
  m_dwColor = ColourOf(colorNo);
  m_lpFrameSD = frame;
  m_nFrameWidth = frameWidth;
  m_nFrameColorNo = frameColorNo;
  m_lpIconSD = icon;
  m_bIcon = icon != nullptr;
  BOOL ok = TRUE;
  // The GDI font is created only when absent, so later Create calls reuse the existing handle.
  if (!m_hFont)
    m_hFont = CreateFontA(charHeight, charWidth, 0, 0, 400, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, m_lpszFace);
  if (lpDTCon) {
    if (!m_lpD3DXFont) {
      D3DXFONT_DESCA desc{};
      desc.Height = charHeight;
      desc.Weight = 400;
      desc.CharSet = SHIFTJIS_CHARSET;
      // The face is cut to fit the field without splitting a two-byte character.
      std::string name = SjisCut(m_lpszFace, sizeof desc.FaceName - 1);
      std::memcpy(desc.FaceName, name.c_str(), name.size() + 1);
      if (FAILED(D3DXCreateFontIndirectA(lpDevice, &desc, &m_lpD3DXFont))) m_lpD3DXFont = nullptr;
    }
    if (!m_lpSprite && FAILED(D3DXCreateSprite(lpDevice, &m_lpSprite))) m_lpSprite = nullptr;
    // Work matches the back buffer's size and is shared by every font.
    if (!Work.lpDT) DDCreateWorkSurface(&Work, BackBuffer.nWidth, BackBuffer.nHeight);
    // A missing font, sprite or Work surface is logged and makes the result FALSE, but
    // registration below still runs.
    if (!m_lpD3DXFont || !m_lpSprite || !HasSurface(&Work)) {
      ReportLog("Font::Create %s : D3DXCreateFontIndirect %s, D3DXCreateSprite %s, Font::Work %s", m_lpszFace,
                m_lpD3DXFont ? "OK" : "NG", m_lpSprite ? "OK" : "NG", HasSurface(&Work) ? "OK" : "NG");
      DebugLogFatal(DDHwnd, "フォント「%s」を作成できません (Direct3D のフォント、スプライト、作業面)", m_lpszFace);
      ok = FALSE;
    }
  } else if (!HasSurface(&Work) &&
             !DDCreateSurface(&Work, BackBuffer.nWidth, BackBuffer.nHeight, 1, 0, 0, nullptr, 0)) {
    DebugLogFatal(DDHwnd, "フォント「%s」を作成できません (作業面 DDCreateSurface Font::Work)", m_lpszFace);
    return FALSE;
  }
  // Each font counts once toward the holders, however many times Create runs.
  if (HasSurface(&Work) && !m_bHoldsWork) {
    m_bHoldsWork = true;
    ++g_nWorkHolders;
  }
  for (std::string notice = text::TakeMissingFaceNotice(); !notice.empty(); notice = text::TakeMissingFaceNotice())
    ReportLog("%s", notice.c_str());
  // Every Create call takes a fresh id from the interface's counter, even for a font that is
  // already listed.
  m_nId = lpDTCon ? lpDTCon->nNextFontId++ : lpDDCon->nNextFontId++;
  if (std::find(DDFontList.begin(), DDFontList.end(), this) == DDFontList.end()) DDFontList.push_back(this);

  m_bFastFont = fastFont;
  // Old sheets are always dropped, so a Create with fast drawing off leaves no sheets.
  DeleteSheets();
  if (!fastFont || !ok) return ok;
  // Without a pitch or line height the cell size is unknown, so the font works without sheets and
  // the call still returns ok.
  if (pitch == 0 || lineHeight == 0) {
    DebugLogF("※フォントクラスで文字間が未設定！");
    return ok;
  }
  int columns, rows;
  if (lpDTCon) {
    // For example, with lpDTCon, pitch 16 and line height 16 give 1024/16 = 64, capped to 32 by 32
    // cells. Under DirectDraw the grid fits the back buffer, at most 32 by 30.
    columns = std::min(1024 / pitch, 32);
    rows = std::min(1024 / lineHeight, 32);
  } else {
    columns = std::min(BackBuffer.nWidth / pitch, 32);
    rows = std::min(BackBuffer.nHeight / lineHeight, 30);
  }
  m_lpFastFont_Half = new FastFont;
  // The single-byte sheet is always 16 by 16 cells, one per byte value.
  if (!m_lpFastFont_Half->Create(0, pitch, lineHeight, 16, 16)) {
    DebugLogFatal(DDHwnd, "フォント「%s」を作成できません (m_lpFastFont_Half Err)", m_lpszFace);
    DeleteSheets();
    return FALSE;
  }
  m_lpFastFont_FullAdd = new FastFont;
  if (columns <= 0 || rows <= 0 || !m_lpFastFont_FullAdd->Create(1, pitch, lineHeight, columns, rows)) {
    DebugLogFatal(DDHwnd, "フォント「%s」を作成できません (m_lpFastFont_FullAdd Err)", m_lpszFace);
    DeleteSheets();
    return FALSE;
  }
  // Both sheets are drawn immediately; the full-width sheet gets the fixed list.
  RenderHalf();
  RenderFullAdd(0);
  return TRUE;
}

// Width is the longest line's character count times the pitch, with a two-byte character counting
// once; height is the number of lines times the line height. Null or empty text still counts as
// one line. For example, "ab\nc" with pitch 10 and line height 12 gives 20 by 24.
void Font::MeasureText(int out[2], const char* text) const {
  int lines = 0, widest = 0;
  const char* p = text ? text : "";
  for (;;) {
    int len = LineLength(p);
    widest = std::max(widest, SjisCharCount(std::string_view(p, static_cast<size_t>(len))));
    ++lines;
    if (p[len] != '\n') break;
    p += len + 1;
  }
  out[0] = widest * m_nCharPitch;
  out[1] = lines * m_nLineHeight;
}

// Selects this font into the DC for GDI extents and restores the previous object afterwards. A
// line whose extent fails is left out of the width.
void Font::GetTextExtent(int out[2], HDC dc, const char* text) const {
  HGDIOBJ old = SelectObject(dc, m_hFont);
  int lines = 0, widest = 0;
  const char* p = text ? text : "";
  for (;;) {
    int len = LineLength(p);
    SIZE size{};
    if (GetTextExtentPoint32A(dc, p, len, &size) && size.cx > widest) widest = size.cx;
    ++lines;
    if (p[len] != '\n') break;
    p += len + 1;
  }
  if (old) SelectObject(dc, old);
  out[0] = widest;
  out[1] = lines * m_nLineHeight;
}

// A fixed pitch is measured by counting characters; otherwise a temporary memory DC supplies GDI
// extents.
void Font::Measure(int out[2], const char* text) const {
  if (m_nCharPitch) {
    MeasureText(out, text);
    return;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  GetTextExtent(out, dc, text);
  DeleteDC(dc);
}

// Shifts bracket characters right by a quarter pitch (4 for pitch 16), but only for one face name
// and only when not centring.
int Font::BracketShift(const char* p, int n) const {
  if (m_bCenter || std::strcmp(m_lpszFace ? m_lpszFace : "", "ＭＳ Ｐゴシック") != 0) return 0;
  static const char* const kBrackets[] = {"（", "）", "｛", "｝"};
  // The p[0] test stops the terminator, which strchr would match, from counting as a bracket.
  if (n == 1) return std::strchr("(){}", p[0]) && p[0] ? m_nCharPitch >> 2 : 0;
  for (const char* b : kBrackets)
    if (p[0] == b[0] && p[1] == b[1]) return m_nCharPitch >> 2;
  return 0;
}

// An empty rectangle with DT_NOCLIP draws the text from (x, y) in the font colour.
int Font::DrawD3DXText(const char* text, int n, int x, int y) {
  RECT rc{x, y, x, y};
  return m_lpD3DXFont->DrawTextA(m_lpSprite, text, n, &rc, DT_NOCLIP, m_dwColor);
}

// Every call marks Work as drawn, and DrawText uses that flag to decide whether to blit Work.
// Centred text is placed by its measured size. A lone single byte moves right by an eighth of the
// pitch and down by a sixteenth of the line height minus one, so pitch 16 and line height 16 give
// (+2, 0).
void Font::DrawChar(DDSURFACEDATA* target, HDC dc, int x, int y, const char* text, int n) {
  m_bWorkDrawn = true;
  int px, py;
  if (m_bCenter) {
    int w = 0, h = 0;
    if (dc) {
      SIZE size{};
      GetTextExtentPoint32A(dc, text, n, &size);
      w = size.cx;
      h = size.cy;
    } else if (m_lpD3DXFont) {
      RECT rc{0, 0, 0, 0};
      m_lpD3DXFont->DrawTextA(nullptr, text, n, &rc, DT_CALCRECT, 0);  // exactly the character's bytes
      w = rc.right - rc.left;
      h = rc.bottom - rc.top;
    }
    px = x + (m_nCharPitch >> 1) - (w >> 1);
    py = y + (m_nLineHeight >> 1) - (h >> 1);
  } else if (n == 1) {
    px = x + (m_nCharPitch >> 3);
    py = y + (m_nLineHeight >> 4) - 1;
  } else {
    px = x;
    py = y;
  }
  if (dc) {
    TextOutA(dc, px, py, text, n);
    return;
  }
  if (!m_lpD3DXFont) return;
  // A fast font wraps each character in its own scene and sprite pair; other fonts rely on the
  // caller having begun them.
  if (m_bFastFont) {
    if (!BeginD3DXDrawing(m_lpSprite, target)) return;
    DrawD3DXText(text, n, px, py);
    EndD3DXDrawing(m_lpSprite);
  } else {
    DrawD3DXText(text, n, px, py);
  }
}

// Draws one new character into its cell on the full-width sheet and forgets that cell's ink so it
// is measured again. With lpDTCon the D3DX font draws onto the sheet; otherwise GDI draws through
// the sheet's DC.
void Font::RenderNewGlyph(const FASTFONTGLYPH& glyph) {
  DDSURFACEDATA* sheet = &m_lpFastFont_FullAdd->m_Sheet;
  m_lpFastFont_FullAdd->ForgetInk(glyph.nIndex);
  if (lpDTCon) {
    if (!m_lpD3DXFont || !BeginD3DXDrawing(m_lpSprite, sheet)) return;
    DrawD3DXText(glyph.szChar, 2, glyph.nX, glyph.nY);
    EndD3DXDrawing(m_lpSprite);
    return;
  }
  if (!sheet->lpDDData || !sheet->lpDDData->lpDDSurface) return;
  const int colorNo = std::clamp(m_nColorNo, 0, 255);
  // At 8 bpp the palette slot of the font colour is set from DDPalette while drawing, then set
  // back from DDWorkPalette.
  if (DDScreenBpp == 8 && lpDDPal) lpDDPal->SetEntries(0, static_cast<DWORD>(colorNo), 1, &DDPalette[colorNo]);
  HDC dc = nullptr;
  if (SUCCEEDED(sheet->lpDDData->lpDDSurface->GetDC(&dc))) {
    HGDIOBJ old = SelectObject(dc, m_hFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, m_dwColor);
    DrawChar(nullptr, dc, glyph.nX, glyph.nY, glyph.szChar, 2);
    if (old) SelectObject(dc, old);
    sheet->lpDDData->lpDDSurface->ReleaseDC(dc);
  }
  if (DDScreenBpp == 8 && lpDDPal) lpDDPal->SetEntries(0, static_cast<DWORD>(colorNo), 1, &DDWorkPalette[colorNo]);
}

// Lays out characters on a fixed-pitch grid inside a layer; with no pitch, each line is drawn
// whole at the left edge. In cached mode glyphs are blitted from the sheets to finalDst at (fx,
// fy); otherwise they are drawn to target at (x0, y0).
int Font::DrawString(DDSURFACEDATA* target, HDC dc, int x0, int y0, DDSURFACEDATA* finalDst, int fx, int fy,
                     const char* text, int skipIconLetters) {
  DDBeginLayer(1);
  const char* p = text ? text : "";
  if (m_nCharPitch == 0) {
    m_bWorkDrawn = true;
    for (int k = 0;; ++k) {
      int len = LineLength(p);
      int y = y0 + k * m_nLineHeight;
      if (dc)
        TextOutA(dc, x0, y, p, len);
      else if (m_lpD3DXFont)
        DrawD3DXText(p, len, x0, y);
      if (p[len] != '\n') break;
      p += len + 1;
    }
    return DDEndLayer();
  }
  const bool cached = Cached() && finalDst;
  const bool icons = skipIconLetters && IconStripPresent();
  int dx = 0, dy = 0;
  while (*p) {
    if (IsDoubleByteAt(p)) {
      // A full-width space advances the pen without drawing.
      const bool fullWidthSpace = std::strncmp(p, "　", 2) == 0;
      if (!fullWidthSpace) {
        if (cached) {
          // A character missing from the sheet is added, rendered into the next free cell and
          // drawn from there. When the sheet is full, it is drawn to target directly instead.
          if (!m_lpFastFont_FullAdd->DrawChar(finalDst, fx + dx, fy + dy, p, 1)) {
            if (m_lpFastFont_FullAdd->AddChar(p)) {
              RenderNewGlyph(m_lpFastFont_FullAdd->m_GlyphList.back());
              m_lpFastFont_FullAdd->DrawChar(finalDst, fx + dx, fy + dy, p, 1);
            } else {
              DrawChar(target, dc, x0 + dx, y0 + dy, p, 2);
            }
          }
        } else {
          DrawChar(target, dc, x0 + dx + BracketShift(p, 2), y0 + dy, p, 2);
        }
      }
      dx += m_nCharPitch;
      p += 2;
      continue;
    }
    const unsigned char b = static_cast<unsigned char>(*p);
    if (b == '\n') {
      dx = 0;
      dy += m_nLineHeight;
    } else {
      // Spaces only advance the pen. With icons, lowercase letters are left blank so that
      // DrawIcons can fill their cells.
      if (b != ' ' && !(icons && b >= 'a' && b <= 'z')) {
        if (cached)
          m_lpFastFont_Half->DrawCell(finalDst, fx + dx, fy + dy, b, 1);
        else
          DrawChar(target, dc, x0 + dx + BracketShift(p, 1), y0 + dy, p, 1);
      }
      dx += m_nCharPitch;
    }
    ++p;
  }
  return DDEndLayer();
}

// Draws one icon per lowercase letter: a takes the strip's first cell, b the next, so c reads from
// x = 2 * pitch. Other characters only advance the pen, and a two-byte character advances it by
// one pitch. Returns 0 when there is no icon strip or no pitch.
int Font::DrawIcons(DDSURFACEDATA* target, int x, int y, const char* text) {
  if (!m_bIcon || !IconStripPresent() || m_nCharPitch == 0 || !text) return 0;
  m_bWorkDrawn = true;
  DDBeginLayer(0);
  int dx = 0, dy = 0;
  for (const char* p = text; *p;) {
    if (IsDoubleByteAt(p)) {
      dx += m_nCharPitch;
      p += 2;
      continue;
    }
    const unsigned char b = static_cast<unsigned char>(*p);
    if (b >= 'a' && b <= 'z') {
      DDBlt(target, x + dx, y + dy, m_nCharPitch, m_nLineHeight, m_lpIconSD, m_nCharPitch * (b - 'a'), 0, 1);
      dx += m_nCharPitch;
    } else if (b == '\n') {
      dx = 0;
      dy += m_nLineHeight;
    } else {
      dx += m_nCharPitch;
    }
    ++p;
  }
  return DDEndLayer();
}

// There are three paths. With lpDTCon and a video render target, text is drawn straight onto dst.
// With lpDTCon and any other target, text is drawn into Work, which is cleared over the measured
// size and blitted with flag 1 only if something was drawn. Under DirectDraw the same steps run
// through a GDI DC on Work. When cached, the scene and sprite are left to the sheet blits.
int Font::DrawText(DDSURFACEDATA* dst, int x, int y, const char* text) {
  if (!dst || !text) return 0;
  const bool cached = Cached();
  if (lpDTCon) {
    if (!m_lpD3DXFont || !m_lpSprite || !HasSurface(&Work)) return 0;
    // Redirection comes first so the render-target test sees the surface actually drawn to.
    DDFollowPartner(&dst);
    DDRedirectBackBuffer(&dst);
    DTSURFACEDATA* dt = dst->lpDT;
    if (!dt) return 0;
    if (dt->MemType == DTMEMORYTYPE_VIDEO_RT && dt->bRenderTarget) {
      if (!cached && !BeginD3DXDrawing(m_lpSprite, dst)) return 0;
      DrawString(dst, nullptr, x, y, dst, x, y, text, m_bIcon);
      if (!cached) m_lpSprite->End();
      DrawIcons(dst, x, y, text);
      if (!cached) DDRestoreRenderTarget();
      return 1;
    }
    int size[2];
    Measure(size, text);
    DDFillRect(&Work, 0, 0, size[0], size[1], 0);
    if (!cached && !BeginD3DXDrawing(m_lpSprite, &Work)) return 0;
    // Cleared before drawing and set by any DrawChar, so text made only of spaces or sheet blits
    // skips the final blit.
    m_bWorkDrawn = false;
    DrawString(&Work, nullptr, 0, 0, dst, x, y, text, m_bIcon);
    if (!cached) m_lpSprite->End();
    DrawIcons(&Work, 0, 0, text);
    if (!cached) DDRestoreRenderTarget();
    if (m_bWorkDrawn) DDBlt(dst, x, y, size[0], size[1], &Work, 0, 0, 1);
    return 1;
  }
  if (!HasSurface(&Work) || !m_hFont) return 0;
  IDirectDrawSurface7* work = Work.lpDDData->lpDDSurface;
  int size[2];
  // Measured as in Measure, except that with no pitch the DC comes from Work itself.
  if (m_nCharPitch) {
    MeasureText(size, text);
  } else {
    HDC measure = nullptr;
    if (FAILED(work->GetDC(&measure))) return 0;
    GetTextExtent(size, measure, text);
    work->ReleaseDC(measure);
  }
  DDFillRect(&Work, 0, 0, size[0], size[1], 0);
  HDC dc = nullptr;
  if (FAILED(work->GetDC(&dc))) return 0;
  HGDIOBJ old = SelectObject(dc, m_hFont);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, m_dwColor);
  m_bWorkDrawn = false;
  DrawString(&Work, dc, 0, 0, dst, x, y, text, m_bIcon);
  if (old) SelectObject(dc, old);
  work->ReleaseDC(dc);
  if (m_bWorkDrawn) DDBlt(dst, x, y, size[0], size[1], &Work, 0, 0, 1);
  // Icons are drawn after the Work blit, so they end up on top of the text.
  DrawIcons(dst, x, y, text);
  return 1;
}

int Font::Printf(DDSURFACEDATA* dst, int x, int y, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Output is limited to 255 bytes.
  std::string text = BoundedFormat(256, format, args);
  va_end(args);
  return DrawText(dst, x, y, text.c_str());
}

int Font::DrawWindow(DDSURFACEDATA* dst, int x, int y, int w, int h) {
  if (!m_lpFrameSD) return 0;
  // The value 10000 asks for centring against the frame surface's size: a frame 640 wide and w =
  // 200 give x = 220.
  if (x == 10000) x = (m_lpFrameSD->nWidth >> 1) - (w >> 1);
  if (y == 10000) y = (m_lpFrameSD->nHeight >> 1) - (h >> 1);
  return DDBltWithFrame(dst, x, y, w, h, m_lpFrameSD, m_nFrameWidth, static_cast<DWORD>(m_nFrameColorNo));
}

int Font::DrawTextBox(DDSURFACEDATA* dst, int x, int y, int w, int h, const char* text, int margin) {
  if (!text) text = "";
  // A zero width or height is taken from the measured text, with the margin added to the width.
  // With no pitch under DirectDraw, GDI measures through a DC on the destination.
  if (w == 0 || h == 0) {
    int size[2];
    if (m_nCharPitch) {
      MeasureText(size, text);
    } else if (!lpDTCon && dst && dst->lpDDData && dst->lpDDData->lpDDSurface) {
      HDC dc = nullptr;
      size[0] = size[1] = 0;
      if (SUCCEEDED(dst->lpDDData->lpDDSurface->GetDC(&dc))) {
        GetTextExtent(size, dc, text);
        dst->lpDDData->lpDDSurface->ReleaseDC(dc);
      }
    } else {
      Measure(size, text);
    }
    if (w == 0) w = margin + size[0];
    if (h == 0) h = size[1];
  }
  DrawWindow(dst, x, y, w, h);
  return DrawText(dst, x + margin, y, text);
}

int Font::PrintfBox(DDSURFACEDATA* dst, int x, int y, int w, int h, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = BoundedFormat(512, format, args);
  va_end(args);
  return DrawTextBox(dst, x, y, w, h, text.c_str(), 0);
}

// Draws the byte values as plain text into the single-byte sheet. Row j holds bytes j*columns to
// j*columns + columns - 1, so each byte lands in the cell DrawCell reads. Row 0 stays blank and
// the text opens with a newline, because that row's bytes include the terminator and the newline
// itself.
void Font::RenderHalf() {
  if (!m_lpFastFont_Half) return;
  FastFont& sheet = *m_lpFastFont_Half;
  std::string text = "\n";
  for (int j = 1; j < sheet.m_nRows; ++j) {
    for (int k = 0; k < sheet.m_nColumns; ++k) text += static_cast<char>(j * sheet.m_nColumns + k);
    text += '\n';
  }
  DDFillSurface(&sheet.m_Sheet, 0);
  sheet.ForgetInk();
  // Icons and fast mode are switched off around the call so the sheet is drawn as plain text
  // rather than from itself, then restored.
  int icon = m_bIcon, fast = m_bFastFont;
  m_bIcon = m_bFastFont = 0;
  DrawText(&sheet.m_Sheet, 0, 0, text.c_str());
  m_bIcon = icon;
  m_bFastFont = fast;
}

// With rebuild, the glyphs already on the sheet are redrawn in their cells. Without it, the fixed
// list is added up to capacity and drawn. A newline follows each full row, so character i lands in
// cell i.
void Font::RenderFullAdd(int rebuild) {
  if (!m_lpFastFont_FullAdd) return;
  FastFont& sheet = *m_lpFastFont_FullAdd;
  std::vector<FASTFONTGLYPH> source;
  if (rebuild) {
    source = sheet.m_GlyphList;
  } else {
    // Pairs of bytes up to the terminator; a list of an odd length (the fuzz build's UTF-8 one)
    // stops before its last byte rather than step past the terminator.
    for (const char* p = DDFixedFullWidthChars; p[0] && p[1]; p += 2) {
      FASTFONTGLYPH g{};
      g.szChar[0] = p[0];
      g.szChar[1] = p[1];
      source.push_back(g);
    }
    for (const FASTFONTGLYPH& g : source)
      if (!sheet.AddChar(g.szChar)) break;
  }
  std::string layout;
  int n = std::min<int>(static_cast<int>(source.size()), sheet.m_nCapacity);
  for (int i = 0; i < n; ++i) {
    layout.append(source[static_cast<size_t>(i)].szChar, 2);
    if ((i + 1) % sheet.m_nColumns == 0) layout += '\n';
  }
  DDFillSurface(&sheet.m_Sheet, 0);
  sheet.ForgetInk();
  int icon = m_bIcon, fast = m_bFastFont;
  m_bIcon = m_bFastFont = 0;
  DrawText(&sheet.m_Sheet, 0, 0, layout.c_str());
  m_bIcon = icon;
  m_bFastFont = fast;
}

// With lpDTCon only sheets flagged as lost are redrawn, and their flag is cleared. Under
// DirectDraw lost surfaces are restored first, and both sheets are always redrawn.
void Font::Restore() {
  FastFont* sheets[2] = {m_lpFastFont_Half, m_lpFastFont_FullAdd};
  if (lpDTCon) {
    for (int i = 0; i < 2; ++i) {
      if (!sheets[i] || !sheets[i]->m_Sheet.bLost) continue;
      if (i == 0)
        RenderHalf();
      else
        RenderFullAdd(1);
      sheets[i]->m_Sheet.bLost = 0;
    }
    return;
  }
  if (Work.lpDDData && Work.lpDDData->lpDDSurface && Work.lpDDData->lpDDSurface->IsLost() == DDERR_SURFACELOST)
    Work.lpDDData->lpDDSurface->Restore();
  for (int i = 0; i < 2; ++i) {
    if (!sheets[i] || !sheets[i]->m_Sheet.lpDDData || !sheets[i]->m_Sheet.lpDDData->lpDDSurface) continue;
    IDirectDrawSurface7* surface = sheets[i]->m_Sheet.lpDDData->lpDDSurface;
    if (surface->IsLost() == DDERR_SURFACELOST) surface->Restore();
    if (i == 0)
      RenderHalf();
    else
      RenderFullAdd(1);
  }
}

// Releases the font's device and GDI objects, then its sheets and its share of Work.
void ReleaseFontObject(Font* font) {
  if (!font) return;
  for (video::RefCounted*& reserved : font->m_lpReserved) video::ReleaseAndClear(reserved);
  video::ReleaseAndClear(font->m_lpD3DXFont);
  video::ReleaseAndClear(font->m_lpSprite);
  if (font->m_hFont) {
    DeleteObject(font->m_hFont);
    font->m_hFont = nullptr;
  }
  for (FastFont** sheet : {&font->m_lpFastFont_Half, &font->m_lpFastFont_FullAdd}) {
    if (!*sheet) continue;
    DDReleaseSurface(&(*sheet)->m_Sheet);
    delete *sheet;
    *sheet = nullptr;
  }
  font->ReleaseWork();
}

// Stops at the first font that fails and returns 0, leaving earlier fonts created. Frame or icon
// numbers outside DDAppSurfaces give null, so that font has no frame or icons.
int DDCreateFonts(Font* fonts, DDFONTDATA* data, int count) {
  for (int i = 0; i < count; ++i) {
    const DDFONTDATA& d = data[i];
    auto entry = [](int n) -> DDSURFACEDATA* {
      return DDAppSurfaces && n >= 0 && n < DDAppCount ? &DDAppSurfaces[n] : nullptr;
    };
    if (!fonts[i].Create(d.szFaceName, d.nCharWidth, d.nCharHeight, d.nCharPitch, d.nLineHeight, d.nColorNo,
                         entry(d.nFrameSD), d.nFrameWidth, d.nFrameColorNo, entry(d.nIconSD), d.bFastFont)) {
      ReportLog("DDCreateFonts : フォント %d (%s) を作成できません", i, d.szFaceName);
      return 0;
    }
  }
  return 1;
}

// Clears the surface and draws the ten digits in one row from its top-left corner.
void DDRenderDigits(DDSURFACEDATA* lpSD, Font* font) {
  if (!lpSD || !font) return;
  DDFillRect(lpSD, 0, 0, lpSD->nWidth, lpSD->nHeight, 0);
  font->DrawText(lpSD, 0, 0, "0123456789");
}

int DDCreateDigitSurfaces(DDSURFACEDATA* surfaces, DDBITMAPDATA* bitmaps, int count, Font* fonts,
                          DDFONTDATA* data) {
  // Each digit surface is ten pitches wide and one line high, so pitch 16 gives 160 by 16; the
  // call returns 1.
  for (int i = 0; i < count; ++i) {
    const DDBITMAPDATA& bd = bitmaps[i];
    DDCreateSurface(&surfaces[i], 10 * data[i].nCharPitch, data[i].nLineHeight, 1, bd.nDDMemType, bd.nDTMemType,
                    bd.lpPartner, 0);
    DDRenderDigits(&surfaces[i], &fonts[i]);
  }
  return 1;
}

int LineLength(const char* text) {
  // Returns the length up to the first newline or the end; null gives 0.
  if (!text) return 0;
  const char* nl = std::strchr(text, '\n');
  return static_cast<int>(nl ? nl - text : std::strlen(text));
}

Font g_Font[3];
DDFONTDATA g_FontData[3];

// Fills three font records that share one face, with heights 9, 16 and 30. The first two use fast
// value 2 and the last 0. Colour, frame and icon numbers are the same for all three.
void BuildFontRecords() {
  struct Row {
    int height, pitch, line, fast;
  };
  static const Row kRows[3] = {{9, 10, 10, 2}, {16, 16, 16, 2}, {30, 32, 32, 0}};
  for (int i = 0; i < 3; ++i) {
    DDFONTDATA& d = g_FontData[i];
    d = DDFONTDATA{};
    std::snprintf(d.szFaceName, sizeof d.szFaceName, "%s", "ＭＳ ゴシック");
    d.nCharWidth = 0;
    d.nCharHeight = kRows[i].height;
    d.nCharPitch = kRows[i].pitch;
    d.nLineHeight = kRows[i].line;
    d.nColorNo = 241;
    d.nFrameSD = 46;
    d.nFrameWidth = 1;
    d.nFrameColorNo = 240;
    d.nIconSD = 51;
    d.bFastFont = kRows[i].fast;
  }
}
