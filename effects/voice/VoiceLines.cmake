# The spoken voice lines of the shipped board, made when the game is built:
# one small WAVE per snake and ladder in <build>/assets/voice, read at run
# time by effects/VoiceLines.cpp. Without espeak-ng, or without the board
# file, nothing is made and the game uses its made-up lines instead.
if(NOT SNAKES_PORTABLE_ONLY)
  set(SNAKES_VOICE_DIR "${CMAKE_BINARY_DIR}/assets/voice")
  add_custom_target(snakes_voice_lines ALL
    COMMAND ${CMAKE_COMMAND} -DBOARD=${SNAKES_ASSETS_DIR}/boards/classic.json -DOUT=${SNAKES_VOICE_DIR}
            -P ${CMAKE_CURRENT_LIST_DIR}/GenerateVoiceLines.cmake
    COMMENT "Voice lines of the shipped board"
    VERBATIM)
  add_dependencies(snakes_effects snakes_voice_lines)
  target_compile_definitions(snakes_effects PUBLIC SNAKES_BUILD_ASSETS_DIR="${CMAKE_BINARY_DIR}/assets")
endif()
