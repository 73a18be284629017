#pragma once
// The whole user-interface surface of the Windows stand-in in one include, as plug-in code includes the system's
// own header: windows, painting, input, timers, GDI, the standard and common controls, dialogs, menus, message
// boxes and file dialogs, and the user that drives them.

#include "host/win/ComboBox.h"
#include "host/win/CommCtrl.h"
#include "host/win/CommDlg.h"
#include "host/win/Controls.h"
#include "host/win/Dialog.h"
#include "host/win/Gdi.h"
#include "host/win/Input.h"
#include "host/win/Menu.h"
#include "host/win/MessageBox.h"
#include "host/win/Module.h"
#include "host/win/Paint.h"
#include "host/win/Rect.h"
#include "host/win/Timer.h"
#include "host/win/UserInput.h"
#include "host/win/Window.h"
#include "host/win/WindowState.h"
