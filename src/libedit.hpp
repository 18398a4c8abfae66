// The part of libedit's native interface the prompt uses, declared here so nothing links it.
#pragma once

#include <cstdio>

namespace libedit {

struct editline;      // EditLine
struct history_list;  // History

struct line_info {  // LineInfo
    const char* buffer;
    const char* cursor;
    const char* lastchar;
};

struct hist_event {  // HistEvent
    int num;
    const char* str;
};

using prompt_fn = char* (*)(editline*);
using command_fn = unsigned char (*)(editline*, int);
using read_fn = int (*)(editline*, wchar_t*);

// el_set and el_get operations.
constexpr int el_editor = 2;
constexpr int el_signal = 3;
constexpr int el_bind = 4;
constexpr int el_addfn = 9;
constexpr int el_hist = 10;
constexpr int el_getcfn = 13;
constexpr int el_clientdata = 14;
constexpr int el_prep_term = 16;
constexpr int el_gettc = 17;
constexpr int el_prompt_esc = 21;

// history operations.
constexpr int h_setsize = 1;
constexpr int h_enter = 10;

// What a bound command tells the editor to do next.
constexpr unsigned char cc_norm = 0;
constexpr unsigned char cc_eof = 2;
constexpr unsigned char cc_refresh = 4;
constexpr unsigned char cc_error = 6;
constexpr unsigned char cc_redisplay = 8;

// The functions, found in the library when it is loaded.
struct api {
    editline* (*el_init)(const char*, FILE*, FILE*, FILE*);
    const char* (*el_gets)(editline*, int*);
    int (*el_set)(editline*, int, ...);
    int (*el_get)(editline*, int, ...);
    const line_info* (*el_line)(editline*);
    int (*el_insertstr)(editline*, const char*);
    void (*el_deletestr)(editline*, int);
    int (*el_cursor)(editline*, int);
    void (*el_resize)(editline*);
    history_list* (*history_init)();
    int (*history)(history_list*, hist_event*, int, ...);
};

}  // namespace libedit
