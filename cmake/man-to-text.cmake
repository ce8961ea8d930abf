# Renders one man page as the Windows zip's plain text: the page's Windows
# form (-rwindows=1), read as UTF-8 (-k), without hyphenation, as UTF-8 with
# a byte order mark (so that every Notepad reads it as UTF-8) and CR LF line
# ends: cmake -DGROFF=... -DPAGE=x.1 -DTEXT=x.txt -P man-to-text.cmake
execute_process(COMMAND ${GROFF} -k -man -Tutf8 -P-c -P-b -P-u -rLL=78n -rHY=0 -rwindows=1 ${PAGE}
                OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_VARIABLE warnings)
if(failed)
  message(FATAL_ERROR "groff failed on ${PAGE}: ${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE ${TEXT} "${byte_order_mark}${text}")
