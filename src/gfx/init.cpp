/*
 * Starts and stops the graphics library on either back end. DDInit stores the requested mode in
 * the globals, then either builds the Direct3D device, its back buffer, virtual back buffer and
 * work surface, or releases any earlier DirectDraw start and runs the full-screen or windowed
 * DirectDraw start. The DirectDraw start returns a numeric code that DDInitResult turns into a log
 * line and a verdict. After a successful start, DDInit hooks the frame limiter and the error boxes
 * to the library. DDRelease undoes whichever back end holds objects, and the driver-version and
 * video-memory queries are plugged in from outside.
 */
#include "gfx/init.h"

#include <cstdio>

#include "core/log.h"
#include "core/timing.h"
#include "gfx/blit.h"
#include "gfx/dialog.h"
#include "gfx/drawstate.h"
#include "gfx/globals.h"
#include "gfx/quad.h"
#include "gfx/surface.h"
#include "platform/video/gdi.h"
#include "platform/video/window.h"
#include "platform/win/msgbox.h"

namespace {

// A DirectDraw start that succeeded; the next DirectDraw start releases it first.
bool g_bStarted = false;

int (*g_DdiVersionQuery)() = nullptr;

// Without a query the version is taken as 9, which passes the DirectX 9 check in StartDirect3D.
int DisplayDdiVersion() { return g_DdiVersionQuery ? g_DdiVersionQuery() : 9; }

void (*g_VideoMemoryQuery)(int* freeMB, int* totalMB) = nullptr;

// The order is four shifts (red, green, blue, alpha), then the four maxima; the 32-bit call 16, 8,
// 0, 24, 255... places red in bits 16 to 23.
void SetTable(int* table, int rs, int gs, int bs, int as, int rm, int gm, int bm, int am) {
  const int values[8] = {rs, gs, bs, as, rm, gm, bm, am};
  for (int i = 0; i < 8; ++i) table[i] = values[i];
}

// snprintf with the array's size truncates a longer text to 259 bytes and always terminates it.
void SetSurfaceName(char (&name)[260], const char* text) { std::snprintf(name, sizeof name, "%s", text); }

// ShowCursor keeps a counter and hides the cursor while it is negative, so decrementing until it
// drops below zero hides it however often it was shown before.
void HideCursor() {
  while (ShowCursor(FALSE) >= 0) {
  }
}

// Only the three back-buffer formats StartDirect3D can choose have names; any other format logs an
// empty string.
const char* FormatName(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_X8R8G8B8: return "X8R8G8B8";
    case D3DFMT_R5G6B5: return "R5G6B5";
    case D3DFMT_A1R5G5B5: return "A1R5G5B5";
    default: return "";
  }
}

BOOL StartDirect3D(HWND hwnd, int width, int height, int depth) {
  int ddi = DisplayDdiVersion();
  if (ddi < 9) {
    ReportLogEcho("ビデオカードのドライバがDirectX9をサポートしていません！ %d", ddi);
    return FALSE;
  }
  lpD3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (!lpD3D) {
    ReportLogEcho("ビデオカードがDirectX9をサポートしていません！");
    return FALSE;
  }
  // The context is made before the device; lpDTCon being non-null is what the rest of the library
  // takes as the Direct3D back end running.
  lpDTCon = new DTCONTEXT();

  D3DPRESENT_PARAMETERS pp{};
  if (DDWindowMode) {
    pp.Windowed = TRUE;
    // A windowed back buffer of width and height 0 takes the window's client size, and a windowed
    // device must have a refresh rate of 0.
    pp.BackBufferWidth = 0;
    pp.BackBufferHeight = 0;
    pp.FullScreen_RefreshRateInHz = 0;
    // With vsync in a window, the desktop is asked for 60 Hz: first as a CDS_TEST, then for real.
    // The adapter's actual rate is then read back, and any rate other than 60 turns DDVSync off,
    // so the presentation interval below becomes immediate.
    if (DDVSync) {
      DEVMODEA mode{};
      mode.dmSize = sizeof mode;
      mode.dmFields = DM_DISPLAYFREQUENCY;
      mode.dmDisplayFrequency = 60;
      if (ChangeDisplaySettingsA(&mode, CDS_TEST) != DISP_CHANGE_SUCCESSFUL) {
        ReportLogEcho("ChangeDisplaySettings != DISP_CHANGE_SUCCESSFUL");
      } else {
        LONG r = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
        if (r != DISP_CHANGE_SUCCESSFUL) ReportLogEcho("ChangeDisplaySettings Err = %x", static_cast<unsigned>(r));
      }
      D3DDISPLAYMODE display{};
      lpD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &display);
      ReportLogEcho("RefreshRate : %d", static_cast<int>(display.RefreshRate));
      if (display.RefreshRate != 60) {
        DDVSync = 0;
        ReportLogEcho("リフレッシュレートの変更に失敗しました！垂直同期が無効になります！");
      }
    }
  } else {
    pp.Windowed = FALSE;
    pp.BackBufferWidth = static_cast<UINT>(width);
    pp.BackBufferHeight = static_cast<UINT>(height);
    pp.FullScreen_RefreshRateInHz = 60;
  }
  // Read after the check above, so a failed switch to 60 Hz presents without waiting for the
  // vertical retrace.
  pp.PresentationInterval = DDVSync ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;

  lpDTCon->nAdapter = D3DADAPTER_DEFAULT;
  lpDTCon->DeviceType = D3DDEVTYPE_HAL;
  if (FAILED(lpD3D->GetDeviceCaps(lpDTCon->nAdapter, lpDTCon->DeviceType, &lpDTCon->Caps)))
    DebugLog("GetDeviceCaps Err");
  // The discard swap is used only when the caps allow it; otherwise the back buffer is copied.
  D3DSWAPEFFECT swap = (lpDTCon->Caps.Caps3 & D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD) ? D3DSWAPEFFECT_DISCARD
                                                                                          : D3DSWAPEFFECT_COPY;
  // The texture limits are kept in the context for sizing textures later.
  lpDTCon->bPow2 = (lpDTCon->Caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
  lpDTCon->bSquareOnly = (lpDTCon->Caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
  lpDTCon->bDynamicTextures = (lpDTCon->Caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES) != 0;

  // Textures are A8R8G8B8 at 32 bits and always A1R5G5B5 at 16 bits, so DDPixelFormat is 5-5-5-1
  // there. DDBackPixelFormat follows the back buffer: A1R5G5B5 in a window, R5G6B5 full screen,
  // where green shifts by 5 with maximum 63.
  if (depth == 32) {
    lpDTCon->BackBufferFormat = D3DFMT_X8R8G8B8;
    lpDTCon->TextureFormat = D3DFMT_A8R8G8B8;
    SetTable(DDPixelFormat, 16, 8, 0, 24, 255, 255, 255, 255);
  } else if (depth == 16) {
    if (DDWindowMode) {
      lpDTCon->BackBufferFormat = D3DFMT_A1R5G5B5;
      SetTable(DDBackPixelFormat, 10, 5, 0, 15, 31, 31, 31, 1);
    } else {
      lpDTCon->BackBufferFormat = D3DFMT_R5G6B5;
      SetTable(DDBackPixelFormat, 11, 5, 0, 16, 31, 63, 31, 0);
    }
    lpDTCon->TextureFormat = D3DFMT_A1R5G5B5;
    SetTable(DDPixelFormat, 10, 5, 0, 15, 31, 31, 31, 1);
  } else {
    // Any depth other than 16 or 32 fails the start.
    return FALSE;
  }

  pp.BackBufferFormat = lpDTCon->BackBufferFormat;
  pp.BackBufferCount = 1;
  pp.MultiSampleType = D3DMULTISAMPLE_NONE;
  pp.MultiSampleQuality = 0;
  pp.SwapEffect = swap;
  pp.hDeviceWindow = nullptr;
  pp.EnableAutoDepthStencil = FALSE;
  pp.AutoDepthStencilFormat = lpDTCon->BackBufferFormat;
  // The lockable flag lets the back buffer be locked for reading and writing its pixels.
  pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;

  // CreateDevice may write into the parameters it gets, so each attempt works on a fresh copy of
  // pp. The copy that succeeded is kept in d3dpp.
  D3DPRESENT_PARAMETERS tried = pp;
  const char* kind = "Device HAL-HARD";
  // Hardware vertex processing is tried first; if it fails, the device is created again with
  // software vertex processing.
  HRESULT hr = lpD3D->CreateDevice(lpDTCon->nAdapter, lpDTCon->DeviceType, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                   &tried, &lpDevice);
  if (FAILED(hr)) {
    tried = pp;
    kind = "Device HAL-SOFT";
    hr = lpD3D->CreateDevice(lpDTCon->nAdapter, lpDTCon->DeviceType, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                             &tried, &lpDevice);
  }
  if (FAILED(hr)) {
    DebugLog("CreateDevice Err");
    return FALSE;
  }
  ReportLogEcho("%s", kind);
  ReportLogEcho("%s", FormatName(lpDTCon->BackBufferFormat));
  lpDTCon->d3dpp = tried;
  lpDTCon->DisplayFormat = lpDTCon->BackBufferFormat;

  // Sets no culling, no depth test, source-alpha blending and point sampling, then resets the draw
  // colour and the colour and alpha operations.
  DDSetRenderStates();
  DDResetDrawColor();
  DDResetColorOp();
  DDResetAlphaOp();

  // BackBuffer wraps the device's own back buffer as a render target with texture size equal to
  // its size. It takes id 0, so surface ids start at 1.
  DDNewSurfaceData(&BackBuffer);
  DTSURFACEDATA* back = BackBuffer.lpDT;
  BackBuffer.nWidth = BackBuffer.nTexWidth = width;
  BackBuffer.nHeight = BackBuffer.nTexHeight = height;
  BackBuffer.nDDMemType = 0;
  back->MemType = DTMEMORYTYPE_VIDEO_RT;
  SetSurfaceName(BackBuffer.szName, "BackBuffer");
  back->bColorKey = 0;
  back->bRenderTarget = 1;
  // The quad vertex buffer is in the managed pool, which Direct3D keeps across a device reset.
  hr = lpDevice->CreateVertexBuffer(DDQuadBytes, D3DUSAGE_WRITEONLY, DDQuadFvf, D3DPOOL_MANAGED, &back->lpVB, nullptr);
  if (FAILED(hr)) {
    ReportLogEcho("Back CreateVertexBuffer Err %x", static_cast<unsigned>(hr));
    return FALSE;
  }
  lpDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back->lpSurface);
  // The description is read only when the device returned a surface.
  if (back->lpSurface) back->lpSurface->GetDesc(&back->Desc);
  back->nId = 0;
  lpDTCon->nNextSurfaceId = 1;
  lpDTCon->nNextFontId = 0;

  DDNewSurfaceData(&VirBackBuffer);
  DDSetVirtualBackBuffer(0);
  lpDTCon->bCopying = 0;
  // The virtual back buffer and the work surface are screen-sized render targets made through the
  // common surface path.
  DDCreateSurface(&VirBackBuffer, BackBuffer.nWidth, BackBuffer.nHeight, 0, 0, DTMEMORYTYPE_VIDEO_RT, nullptr, 0);
  SetSurfaceName(VirBackBuffer.szName, "VirBackBuffer");
  DDCreateSurface(&WorkSD, BackBuffer.nWidth, BackBuffer.nHeight, 0, 0, DTMEMORYTYPE_VIDEO_RT, nullptr, 0);
  SetSurfaceName(WorkSD.szName, "WorkSD");

  // The cursor is hidden only in full screen.
  if (!DDWindowMode) HideCursor();
  return TRUE;
}

// The screen palette of a start, holding red and green ramps until a palette is loaded (in a window
// the system's twenty static colours stay as they are). A screen of more than 8 bits takes its
// channel table from the primary instead of the palette. Returns 0 or the start code of the failure.
int StartScreenPalette(bool windowed, int screenBpp) {
  PALETTEENTRY pe[256];
  for (int i = 0; i < 256; ++i) {
    BYTE v = static_cast<BYTE>(i);
    // In a window the first ten and last ten entries are PC_EXPLICIT, their red byte naming the
    // system palette index. Every other entry is a red-green ramp: index 100 gives (100, 100, 0).
    bool system = windowed && (i < 10 || i >= 246);
    pe[i] = system ? PALETTEENTRY{v, 0, 0, PC_EXPLICIT} : PALETTEENTRY{v, v, 0, PC_RESERVED};
  }
  // Full screen entry 0 becomes (0, 0, 255).
  if (!windowed) pe[0].peBlue = 255;
  if (FAILED(lpDD->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, pe, &lpDDPal, nullptr))) {
    ReportLogEcho("CreatePalette Err");
    return 6;
  }
  // Above 8 bits the palette is made but not attached, and the channel table comes from the
  // primary's masks; at 8 bits it is set on the primary.
  if (screenBpp > 8) {
    DDMaskToShift(DDPixelFormat);
  } else if (FAILED(PrimarySD.lpDDData->lpDDSurface->SetPalette(lpDDPal))) {
    ReportLogEcho("SetPalette Err");
    return 7;
  }
  return 0;
}

int StartDirectDrawFullScreen(HWND hwnd, int width, int height, int depth, int backBuffers) {
  // ScreenCopySD mirrors the screen in system memory (nDDMemType 1), while the primary and back
  // buffer are video surfaces.
  ScreenCopySD.nWidth = PrimarySD.nWidth = BackBuffer.nWidth = width;
  ScreenCopySD.nHeight = PrimarySD.nHeight = BackBuffer.nHeight = height;
  ScreenCopySD.nDDMemType = 1;
  PrimarySD.nDDMemType = BackBuffer.nDDMemType = 0;
  if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&lpDD), IID_IDirectDraw7, nullptr))) {
    ReportLogEcho("DirectDrawCreateEx Err");
    return 1;
  }
  if (FAILED(lpDD->SetCooperativeLevel(hwnd, DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE))) {
    ReportLogEcho("SetCooperativeLevel Err");
    return 2;
  }
  DWORD w = static_cast<DWORD>(width), h = static_cast<DWORD>(height), bpp = static_cast<DWORD>(depth);
  HRESULT hr;
  // With the refresh switch on, the requested rate is tried first, then the adapter's default (0).
  if (DDRefreshSwitch) {
    hr = lpDD->SetDisplayMode(w, h, bpp, static_cast<DWORD>(DDRefreshRate), 0);
    if (FAILED(hr)) hr = lpDD->SetDisplayMode(w, h, bpp, 0, 0);
  } else {
    hr = lpDD->SetDisplayMode(w, h, bpp, 0, 0);
  }
  if (FAILED(hr)) {
    ReportLogEcho("SetDisplayMode Err");
    return 3;
  }
  DDNewSurfaceData(&PrimarySD);
  DDNewSurfaceData(&BackBuffer);
  DDSURFACEDESC2 ddsd{};
  ddsd.dwSize = sizeof ddsd;
  ddsd.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  ddsd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  // A request of 1 gives one back buffer; any other count, 0 or 3 alike, gives two.
  ddsd.dwBackBufferCount = backBuffers == 1 ? 1 : 2;
  if (FAILED(lpDD->CreateSurface(&ddsd, &PrimarySD.lpDDData->lpDDSurface, nullptr))) {
    ReportLogEcho("Primary CreateSurface Err");
    return 4;
  }
  DDSCAPS2 caps{};
  caps.dwCaps = DDSCAPS_BACKBUFFER;
  // The flip chain's attached back buffer becomes BackBuffer; the application draws into it and
  // flipping shows it.
  if (FAILED(PrimarySD.lpDDData->lpDDSurface->GetAttachedSurface(&caps, &BackBuffer.lpDDData->lpDDSurface))) {
    ReportLogEcho("GetAttachedSurface Err");
    return 5;
  }
  // A failure of the screen copy is reported as code 4, the same as a primary failure.
  if (!DDCreateSurface(&ScreenCopySD, width, height, 0, 1, DTMEMORYTYPE_SYSTEM, nullptr, 0)) return 4;
  if (int code = StartScreenPalette(false, depth)) return code;
  HideCursor();
  return 0;
}

// The drawing size is the window's client area, not the size passed to DDInit. DDClientRect keeps
// that area in desktop coordinates for blitting to the primary, which is the whole desktop here.
int StartDirectDrawWindowed(HWND hwnd) {
  RECT client{0, 0, 0, 0};
  GetClientRect(hwnd, &client);
  POINT topLeft{client.left, client.top}, bottomRight{client.right, client.bottom};
  ClientToScreen(hwnd, &topLeft);
  ClientToScreen(hwnd, &bottomRight);
  DDClientRect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  int width = DDClientRect.right - DDClientRect.left, height = DDClientRect.bottom - DDClientRect.top;
  PrimarySD.nWidth = BackBuffer.nWidth = ScreenCopySD.nWidth = width;
  PrimarySD.nHeight = BackBuffer.nHeight = ScreenCopySD.nHeight = height;
  HDC dc = GetDC(hwnd);
  // The desktop's depth, not the requested one, decides whether the palette is attached or the
  // channel table is read.
  int desktopBpp = GetDeviceCaps(dc, BITSPIXEL);
  ReleaseDC(hwnd, dc);

  if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&lpDD), IID_IDirectDraw7, nullptr))) {
    ReportLogEcho("DirectDrawCreateEx Err");
    return 1;
  }
  if (FAILED(lpDD->SetCooperativeLevel(hwnd, DDSCL_NORMAL))) {
    ReportLogEcho("SetCooperativeLevel Err");
    return 2;
  }
  DDNewSurfaceData(&PrimarySD);
  DDSURFACEDESC2 ddsd{};
  ddsd.dwSize = sizeof ddsd;
  ddsd.dwFlags = DDSD_CAPS;
  ddsd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  if (FAILED(lpDD->CreateSurface(&ddsd, &PrimarySD.lpDDData->lpDDSurface, nullptr))) {
    ReportLogEcho("Primary CreateSurface Err");
    return 4;
  }
  if (!DDCreateSurface(&BackBuffer, width, height, 0, 0, DTMEMORYTYPE_VIDEO_RT, nullptr, 0)) return 4;
  if (!DDCreateSurface(&ScreenCopySD, width, height, 0, 1, DTMEMORYTYPE_SYSTEM, nullptr, 0)) return 4;
  if (int code = StartScreenPalette(true, desktopBpp)) return code;
  // The clipper bound to the window keeps blits to the desktop primary inside the window's visible
  // area.
  if (FAILED(lpDD->CreateClipper(0, &lpDDClipper, nullptr))) {
    ReportLogEcho("CreateClipper Err");
    return 10;
  }
  if (FAILED(lpDDClipper->SetHWnd(0, hwnd))) {
    ReportLogEcho("SetHWnd Err");
    return 11;
  }
  if (FAILED(PrimarySD.lpDDData->lpDDSurface->SetClipper(lpDDClipper))) {
    ReportLogEcho("SetClipper Err");
    return 12;
  }
  // The counter is raised until the cursor shows, undoing any earlier hiding.
  while (ShowCursor(TRUE) < 0) {
  }
  return 0;
}

}  // namespace

// The mode is stored in the globals first because the start functions read DDWindowMode, DDVSync
// and the refresh settings. The last parameter is ignored. Only the DirectDraw path releases an
// earlier start before beginning.
BOOL DDInit(int backEnd, HWND hwnd, int width, int height, int depth, int vsync, int windowMode, int backBufferCount,
            int refreshRate, int refreshSwitch, DDSURFACEDATA* appSurfaces, DDBITMAPDATA* appBitmaps, int count,
            int) {
  DDBackEnd = backEnd;
  DDHwnd = hwnd;
  DDScreenWidth = width;
  DDScreenHeight = height;
  DDScreenBpp = depth;
  DDScreenBytes = depth / 8;
  DDVSync = vsync;
  DDWindowMode = windowMode;
  DDBackBufferCount = backBufferCount;
  DDRefreshRate = refreshRate;
  DDRefreshSwitch = refreshSwitch;
  DDAppSurfaces = appSurfaces;
  DDAppBitmaps = appBitmaps;
  DDAppCount = count;
  ReportLogEcho("VSync : %d", vsync);

  if (backEnd) {
    if (!StartDirect3D(hwnd, width, height, depth)) return FALSE;
  } else {
    if (g_bStarted) {
      if (windowMode && lpDD) lpDD->RestoreDisplayMode();
      DDRelease();
    }
    lpDDCon = new DDCONTEXT();
    int code;
    if (!windowMode) {
      // Full screen turns the window into a topmost popup without a frame before taking exclusive
      // mode.
      SetWindowLongA(hwnd, GWL_EXSTYLE, WS_EX_TOPMOST);
      SetWindowLongA(hwnd, GWL_STYLE, WS_POPUP);
      code = StartDirectDrawFullScreen(hwnd, width, height, depth, backBufferCount);
    } else {
      code = StartDirectDrawWindowed(hwnd);
    }
    // Code 0 passes; a failing code is logged and DDInit returns FALSE before DDInitDone is set.
    if (!DDInitResult(code)) return FALSE;
  }
  DDInitDone = 1;
  // The frame limiter paces Direct3D frames only; it asks the library which back end runs.
  FpsLimiterGraphics limiter;
  limiter.isDirect3D = [] { return lpDTCon != nullptr; };
  // The limiter's debug text is drawn on BackBuffer.
  limiter.debugText = [](int x, int y, int cellWidth, int cellHeight, DDSURFACEDATA* sheet, const char* text) {
    DDDebugText(&BackBuffer, x, y, cellWidth, cellHeight, sheet, text);
  };
  SetFpsLimiterGraphics(limiter);
  // Over a full-screen display error boxes are the library's own.
  ErrorBoxGraphics boxes;
  // Error boxes are handed to the library only after a successful start and only in full screen,
  // where a system box could not be seen.
  boxes.takesBoxes = [] { return DDInitDone && DDWindowMode == 0; };
  boxes.showBox = DDMesBox;
  SetErrorBoxGraphics(boxes);
  g_bStarted = true;
  return TRUE;
}

void SetDisplayDdiVersionQuery(int (*query)()) { g_DdiVersionQuery = query; }

void SetVideoMemoryQuery(void (*query)(int* freeMB, int* totalMB)) { g_VideoMemoryQuery = query; }

// Without a query both values are 0; a null out-pointer is skipped.
void QueryVideoMemory(int* freeMB, int* totalMB) {
  int freeValue = 0, totalValue = 0;
  if (g_VideoMemoryQuery) g_VideoMemoryQuery(&freeValue, &totalValue);
  if (freeMB) *freeMB = freeValue;
  if (totalMB) *totalMB = totalValue;
}

void DDRelease() {
  // The font work surface goes first under both back ends.
  DDReleaseSurface(&FontWorkSD);  // a font left unreleased does not keep it past its device
  // Each block is keyed by its back end's root object, so only the back end that was started is
  // released. Surfaces are released before the objects that made them.
  if (lpDD) {
    for (int i = 0; i < DDAppCount; ++i) DDReleaseSurface(&DDAppSurfaces[i]);
    video::ReleaseAndClear(lpDDClipper);
    video::ReleaseAndClear(lpDDPal);
    DDReleaseSurface(&BackBuffer);
    DDReleaseSurface(&PrimarySD);
    DDReleaseSurface(&ScreenCopySD);
    // If references remain after the final release, an error box is shown.
    if (lpDD->Release() > 0) MessageBoxA(nullptr, "解放漏れがあります", "DirectDraw", MB_OK | MB_ICONERROR);
    lpDD = nullptr;
    delete lpDDCon;
    lpDDCon = nullptr;
  }
  if (lpD3D) {
    for (int i = 0; i < DDAppCount; ++i) DDReleaseSurface(&DDAppSurfaces[i]);
    DDReleaseSurface(&WorkSD);
    DDReleaseSurface(&VirBackBuffer);
    DDReleaseSurface(&BackBuffer);
    // The run buffers are released before the device they belong to.
    DDReleaseRunBuffers();
    video::ReleaseAndClear(lpDevice);
    video::ReleaseAndClear(lpD3D);
    delete lpDTCon;
    lpDTCon = nullptr;
  }
}

void DDEnd() { DDRelease(); }

void DDSetRenderStates() {
  if (!lpDevice) return;
  lpDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  lpDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  lpDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  lpDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  lpDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  lpDevice->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  lpDevice->SetRenderState(D3DRS_COLORVERTEX, TRUE);
  // Stages 0 and 1 wrap their coordinates and sample the nearest texel.
  for (DWORD s = 0; s < 2; ++s) {
    lpDevice->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    lpDevice->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    lpDevice->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    lpDevice->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  }
}

// Maps the start codes to log lines: 4, for example, logs CREATESURFACE_ERR and returns FALSE.
// Zero and any unlisted code return TRUE.
BOOL DDInitResult(int code) {
  const char* line = nullptr;
  switch (code) {
    case 1: line = "CREATEEX_ERR"; break;
    case 2: line = "SETCOOPLEVEL_ERR"; break;
    case 3: line = "SETDISPLAYMODE_ERR"; break;
    case 4: line = "CREATESURFACE_ERR"; break;
    case 5: line = "GETATTACHEDSURFACE_ERR"; break;
    case 6: line = "CREATEPALETTE_ERR"; break;
    case 7: line = "SETPALETTE_ERR"; break;
    case 10: line = "CLIPPER_ERR"; break;
    case 11: line = "SETHWND_ERR"; break;
    case 12: line = "SETCLIPPER_ERR"; break;
    default: return TRUE;
  }
  DebugLog(line);
  return FALSE;
}

void DDMaskToShift(int* table) {
  // Runs only under DirectDraw with a primary. Red, green and blue are derived from its masks, and
  // the alpha entries are left as they are.
  if (lpDTCon || !table || !PrimarySD.lpDDData || !PrimarySD.lpDDData->lpDDSurface) return;
  DDPIXELFORMAT pf{};
  pf.dwSize = sizeof pf;
  if (FAILED(PrimarySD.lpDDData->lpDDSurface->GetPixelFormat(&pf))) return;
  const DWORD masks[3] = {pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask};
  for (int c = 0; c < 3; ++c) {
    if (!masks[c]) continue;
    // The shift is the mask's lowest set bit and the maximum is the mask shifted down: a green
    // mask of 0x07E0 gives shift 5, maximum 63.
    int shift = 0;
    while (shift < static_cast<int>(pf.dwRGBBitCount) && !((masks[c] >> shift) & 1)) ++shift;
    table[c] = shift;
    table[4 + c] = static_cast<int>(masks[c] >> shift);
  }
}
