# cmake -DBOARD=<board.json> -DOUT=<folder> -P GenerateVoiceLines.cmake
#
# Speaks one short line per snake and ladder of the board with espeak-ng,
# trims the silence and stores it as 8-bit u-law at 11025 Hz (sox), so each
# line stays around 20-30 KB. A line is made again only when its words
# change, so an ordinary build costs nothing. Lines of entries that left the
# board are removed.

cmake_minimum_required(VERSION 3.20)

if(NOT BOARD OR NOT OUT)
  message(FATAL_ERROR "GenerateVoiceLines: pass -DBOARD=<file> -DOUT=<folder>")
endif()
file(MAKE_DIRECTORY "${OUT}")

if(NOT EXISTS "${BOARD}")
  message(STATUS "Voice lines: no board file at ${BOARD}; none made")
  file(WRITE "${OUT}/manifest.txt" "status=no-board\n")
  return()
endif()
find_program(ESPEAK espeak-ng)
find_program(SOX sox)
if(NOT ESPEAK)
  message(STATUS "Voice lines: espeak-ng not found; the game uses its made-up lines")
  file(WRITE "${OUT}/manifest.txt" "status=no-espeak\n")
  return()
endif()

file(READ "${BOARD}" json)
set(snake_phrases
  "Oh no, @O@ slides you down to @D@."
  "Hiss, down from @O@ to @D@."
  "Gulp, @O@ sends you back to @D@."
  "Watch out, @O@ drops you to @D@.")
set(ladder_phrases
  "Up you go, @O@ climbs to @D@."
  "Hooray, up from @O@ to @D@."
  "Climb on, @O@ takes you to @D@."
  "Well done, @O@ lifts you to @D@.")

set(made 0)
set(kept "")
foreach(kind snakes ladders)
  if(kind STREQUAL "snakes")
    set(prefix snake)
    set(phrases ${snake_phrases})
  else()
    set(prefix ladder)
    set(phrases ${ladder_phrases})
  endif()
  string(JSON count ERROR_VARIABLE err LENGTH "${json}" ${kind})
  if(err OR NOT count GREATER 0)
    message(STATUS "Voice lines: the board has no readable '${kind}' list")
    continue()
  endif()
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON o ERROR_VARIABLE e1 GET "${json}" ${kind} ${i} origin)
    string(JSON d ERROR_VARIABLE e2 GET "${json}" ${kind} ${i} destination)
    # Only plain square numbers reach the speech command.
    if(e1 OR e2 OR NOT o MATCHES "^[0-9]+$" OR NOT d MATCHES "^[0-9]+$")
      message(STATUS "Voice lines: ${kind} entry ${i} skipped (not two square numbers)")
      continue()
    endif()
    math(EXPR which "${i} % 4")
    list(GET phrases ${which} phrase)
    string(REPLACE "@O@" "${o}" phrase "${phrase}")
    string(REPLACE "@D@" "${d}" phrase "${phrase}")
    set(base "${prefix}-${o}-${d}")
    list(APPEND kept "${base}")
    set(wav "${OUT}/${base}.wav")
    set(words "${OUT}/${base}.txt")
    if(EXISTS "${wav}" AND EXISTS "${words}")
      file(READ "${words}" previous)
      if(previous STREQUAL phrase)
        continue()
      endif()
    endif()
    set(raw "${OUT}/${base}.raw.wav")
    execute_process(COMMAND "${ESPEAK}" -v en-us -s 175 -p 55 -w "${raw}" "${phrase}"
                    RESULT_VARIABLE spoke OUTPUT_QUIET ERROR_QUIET)
    if(NOT spoke EQUAL 0 OR NOT EXISTS "${raw}")
      message(STATUS "Voice lines: espeak-ng failed for '${phrase}'")
      file(REMOVE "${raw}")
      continue()
    endif()
    set(shaped 1)
    if(SOX)
      execute_process(COMMAND "${SOX}" "${raw}" -r 11025 -c 1 -e u-law "${wav}"
                              silence 1 0.02 1% reverse silence 1 0.02 1% reverse gain -n -1
                      RESULT_VARIABLE shaped OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(NOT shaped EQUAL 0)
      # Untrimmed and larger, but still a line the game can play.
      file(RENAME "${raw}" "${wav}")
    else()
      file(REMOVE "${raw}")
    endif()
    file(WRITE "${words}" "${phrase}")
    math(EXPR made "${made} + 1")
  endforeach()
endforeach()

# Lines of entries no longer on the board go.
file(GLOB existing "${OUT}/*.wav")
foreach(f ${existing})
  get_filename_component(name "${f}" NAME_WE)
  if(NOT name IN_LIST kept)
    file(REMOVE "${f}" "${OUT}/${name}.txt")
  endif()
endforeach()
list(LENGTH kept total)
file(WRITE "${OUT}/manifest.txt" "status=spoken\nlines=${total}\n")
if(made GREATER 0)
  message(STATUS "Voice lines: ${made} made, ${total} in ${OUT}")
endif()
