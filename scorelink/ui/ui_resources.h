/* Resource numbers of the login window; read by windres as well as by the compiler. */
#pragma once

#define IDD_LOGIN_WINDOW 5005
#define IDR_LOGIN_PAGE 5007
