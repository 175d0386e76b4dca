# Build step: one page script -> a C++ file that defines it as a string.
#   cmake -DSOURCE=file.js -DNAME=kName -DOUTPUT=file.cpp -P page_script.cmake
file(READ ${SOURCE} text)
string(FIND "${text}" ")JS\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${SOURCE} holds the text that ends the raw string: )JS\"")
endif()
file(WRITE ${OUTPUT}.new
  "// Generated from ${SOURCE}; edit that file.\n"
  "#include \"platform/linux/shell/page_scripts.h\"\n\n"
  "const char* const larkpen::shell::${NAME} = R\"JS(${text})JS\";\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
