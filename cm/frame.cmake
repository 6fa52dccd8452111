# cmenc / cmdec: command line, PPM header, CM container. Included from
# cm/CMakeLists.txt after the model directory.
add_library(cm_frame STATIC varint.cpp ppm_header.cpp image_buffer.cpp)
target_include_directories(cm_frame PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

# The programs need the image model; without it only the frame library builds.
if(TARGET cm_model)
  # cmdec's whole decoding path, also driven by the fuzz harness.
  add_library(cm_decoder STATIC decode_container.cpp)
  target_link_libraries(cm_decoder PUBLIC cm_frame cm_model cm_arith lzw)

  add_executable(cmenc cmenc.cpp)
  target_link_libraries(cmenc PRIVATE cm_frame cm_model cm_arith lzw)
  add_executable(cmdec cmdec.cpp)
  target_link_libraries(cmdec PRIVATE cm_decoder)
endif()
