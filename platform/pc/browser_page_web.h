// The page of the build for the web: the browser page's table of functions
// (browser_page.h) over the page's JavaScript (web/morvix-page.js, reached
// as Module.morvixPage).
#pragma once

#include "pc/browser_page.h"

const BrowserPage* web_page();
