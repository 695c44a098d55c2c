// What the platform hands to window procedures and to the keyboard hook.
//
// Message numbers are this program's own constants; they keep the classic
// window-message values so that mouse messages are 0x200..0x209 and a wheel
// delta counts 120 per notch.
#pragma once
#include <cstdint>

enum : uint32_t {
  WM_MOVE = 0x0003,
  WM_ACTIVATE = 0x0006,
  WM_KILLFOCUS = 0x0008,
  WM_ERASEBKGND = 0x0014,
  WM_SETCURSOR = 0x0020,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCOMMAND = 0x0112,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_RBUTTONDBLCLK = 0x0206,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MBUTTONDBLCLK = 0x0209,
  WM_MOUSEWHEEL = 0x020A,
  WM_DROPFILES = 0x0233,
  WM_APPCOMMAND = 0x0319,
};
enum : uint32_t { SC_CLOSE = 0xF060, SC_RESTORE = 0xF120 };
enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
// Button bits of a mouse message's wparam.
enum : uint32_t { MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08, MK_MBUTTON = 0x10 };
// Flag bits of a key event as the keyboard hook sees them.
enum : uint32_t { KEYF_EXTENDED = 0x01, KEYF_ALTDOWN = 0x20, KEYF_UP = 0x80 };

// What the keyboard hook receives for one key event.
struct kbd_hook_record {
  uint32_t vk_code;
  uint32_t scan_code;
  uint32_t flags;   // KEYF_* bits
};
