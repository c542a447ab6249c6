velmoran_add_fuzzer(fuzz_converter LIBS velmoran_core)
# Coverage and sanitizers inside the decoder and builders the target drives: the converter in
# velmoran_core, the hex reading and the structure check of a reply in velmoran_plugin_api.
foreach(lib velmoran_core velmoran_plugin_api)
  target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_options(${lib} PRIVATE -fsanitize=address,undefined)
endforeach()
