# Renders one man page as plain text with CR LF line ends (for the Windows
# release zip): cmake -DGROFF=... -DPAGE=x.1 -DTEXT=x.1.txt -P man-to-text.cmake
execute_process(COMMAND ${GROFF} -man -Tutf8 -P-c -P-b -P-u -rLL=78n ${PAGE}
                OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_VARIABLE warnings)
if(failed)
  message(FATAL_ERROR "groff failed on ${PAGE}: ${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
