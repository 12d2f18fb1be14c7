# Compile settings shared by every target of the project.
add_library(tovik_settings INTERFACE)
target_compile_features(tovik_settings INTERFACE cxx_std_20)
target_compile_definitions(tovik_settings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_CONTEXTLESS_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_DISABLE_DEPRECATED_UP_TO=0x060000)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(tovik_settings INTERFACE -Wall -Wextra -Wpedantic -Wno-unused-parameter -Wno-missing-field-initializers)
  if(TOVIK_SANITIZE)
    target_compile_options(tovik_settings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(tovik_settings INTERFACE -fsanitize=address,undefined)
  endif()
elseif(MSVC)
  target_compile_options(tovik_settings INTERFACE /W4 /utf-8 /permissive-)
endif()
