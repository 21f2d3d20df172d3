/* Resource numbers of the login window; read by windres as well as by the compiler. */
#pragma once

#define IDD_LOGIN_WINDOW 5005
#define IDR_LOGIN_PAGE 5007

/* The login page's size in pixels (its rows together). The window's client area is made this
   size when it initialises: the template's dialog units would give a size that depends on the
   dialog font. */
#define LOGIN_PAGE_WIDTH 770
#define LOGIN_PAGE_HEIGHT 511
