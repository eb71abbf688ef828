// WinMain, the window procedure, the main thread, and the handshake that ends the process.
#include "framework/system/shell.h"

#include "framework/system/errors.h"
#include "framework/system/graphics.h"
#include "framework/system/input.h"
#include "framework/system/registry.h"
#include "framework/system/sound.h"
#include "framework/system/windriver.h"

ApplicationRoutine Application;

HINSTANCE InstanceHandle;
HWND WindowHandle;
std::atomic<BYTE> AudioRunning;
std::atomic<LONG> AudioCommand;
char PendingMessage[256];

HANDLE MainThreadHandle;
DWORD MainThreadId;
HANDLE AudioThreadHandle;
DWORD AudioThreadId;

int AppActive;
int InMenu;

namespace {

constexpr const char* kName = "Varnelle";  // class, title and message box caption
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 200;
constexpr size_t kWorkerStack = 65536;
constexpr DWORD kMainThreadExitCode = 234;
constexpr DWORD kExitPollInterval = 10;  // ms

void StartWorkers() {
  if (!MainThreadHandle) {
    MainThreadHandle = CreateThread(nullptr, kWorkerStack, MainThread, nullptr, 0, &MainThreadId);
    if (!MainThreadHandle) ErrorExit("Could not create main thread");
  }
  if (!AudioThreadHandle) {
    // Set before the thread runs: a thread that ended at once would otherwise leave it set.
    AudioRunning = 1;
    AudioThreadHandle =
        CreateThread(nullptr, kWorkerStack, AudioThread, nullptr, 0, &AudioThreadId);
    if (!AudioThreadHandle) {
      AudioRunning = 0;
      ErrorExit("Could not create audio thread");
    }
  }
}

// The window covers the whole screen with its client area, the caption above the top edge.
void CoverScreen(HWND window) {
  RECT rect = {0, GetSystemMetrics(SM_CYCAPTION), GetSystemMetrics(SM_CXSCREEN),
               GetSystemMetrics(SM_CYSCREEN)};
  AdjustWindowRectEx(&rect, WS_POPUP | WS_CAPTION, FALSE, 0);
  SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

bool AudioThreadAlive() {
  DWORD code;
  return GetExitCodeThread(AudioThreadHandle, &code) && code == STILL_ACTIVE;
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand) {
  InstanceHandle = instance;
  AppActive = 1;
  InMenu = 0;
  WindowHandle = nullptr;
  MainThreadHandle = AudioThreadHandle = nullptr;
  MainThreadId = AudioThreadId = 0;
  AudioRunning = 0;
  AudioCommand = 0;

  if (!previousInstance) {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kName;
    if (!RegisterClassA(&windowClass)) ErrorExit("Internal Error: Could not register Window Class");
  }

  WindowHandle = CreateWindowExA(WS_EX_APPWINDOW, kName, kName, 0, 0, 0, kWindowWidth,
                                 kWindowHeight, nullptr, nullptr, instance, nullptr);
  ShowWindow(WindowHandle, showCommand);
  UpdateWindow(WindowHandle);  // the first WM_PAINT starts the worker threads
  SetFocus(WindowHandle);

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }

  StopAudioThread();
  if (AudioThreadHandle) CloseHandle(AudioThreadHandle);
  if (MainThreadHandle) CloseHandle(MainThreadHandle);  // the main thread is not waited for

  if (!PendingMessage[0]) return 0;
  MessageBoxA(nullptr, PendingMessage, kName, MB_ICONQUESTION);
  return 1;
}

void StopAudioThread() {
  if (!AudioThreadHandle) return;
  AudioCommand = kAudioEnd;
  // A thread ended by Fatal never clears the flag; its end stops the wait as well.
  while (AudioRunning && AudioThreadAlive()) Sleep(kExitPollInterval);
}

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY: PostQuitMessage(0); break;
    case WM_MOVE:
    case WM_SIZE:
    case WM_DISPLAYCHANGE:
      if (AppActive && !IsIconic(window)) CoverScreen(window);
      break;
    case WM_PAINT: StartWorkers(); break;
    case WM_ACTIVATEAPP: AppActive = static_cast<int>(wParam); break;
    case WM_SETCURSOR:
      if (AppActive && !InMenu) {
        SetCursor(nullptr);
        return 1;
      }
      break;
    case WM_ENTERMENULOOP:
      InMenu = 1;
      DrawMenuBar(window);
      RedrawWindow(window, nullptr, nullptr, RDW_FRAME);
      break;
    case WM_EXITMENULOOP: InMenu = 0; break;
    // Input reaches the program through DirectInput only; nothing else may react to it.
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONUP:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_COMMAND:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

DWORD MainThread(LPVOID parameter) {
  // The pseudo handle: the window thread may not have stored MainThreadHandle yet.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  BeginGraphicsStartUp();
  ClearDrivers();
  StartGraphics();
  InitInput();
  new sWinDriver;    // registers itself under kind 0
  new sSoundDriver;  // registers itself under kind 4
  // A thread that failed meanwhile has ended the process's work: no show is started then.
  const bool started = EndGraphicsStartUp();

  if (started && Application) Application();

  DestroyDrivers();
  ReleaseInput();
  ReleaseGraphics();
  PostMessageA(WindowHandle, WM_QUIT, 0, 0);
  return kMainThreadExitCode;
}

void ResetShell() {
  if (InstanceHandle) UnregisterClassA(kName, InstanceHandle);
  InstanceHandle = nullptr;
  WindowHandle = nullptr;
  AudioRunning = 0;
  AudioCommand = 0;
  PendingMessage[0] = 0;
  MainThreadHandle = AudioThreadHandle = nullptr;
  MainThreadId = AudioThreadId = 0;
  AppActive = 0;
  InMenu = 0;
  ClearDrivers();
}
