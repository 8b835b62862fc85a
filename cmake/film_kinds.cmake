# The lists of film kinds that files outside the programs carry (the MIME
# types, the desktop entry, the thumbnailer, the bash completion and the web
# page's manifest), made from the table of kinds in src/film/kind_rows.h, one
# KINEMA_FILM_KIND(...) row a line. Sets, for configure_file:
#   KINEMA_KIND_NAMES        VDT, V16, VPK, SVD, SVX
#   KINEMA_KIND_NAMES_AND    VDT, V16, VPK, SVD and SVX
#   KINEMA_KIND_KEYWORDS     VDT;V16;VPK;SVD;SVX;
#   KINEMA_FILM_MIME_TYPES   video/x-kinema-vdt;...;  (a desktop entry's list)
#   KINEMA_FILM_MIME_XML     a <mime-type> element a kind (glob and magic)
#   KINEMA_FILM_GLOBS        *.vdt | *.v16 | ...  (a bash case pattern, of lower-case names)
#   KINEMA_FILM_FILE_HANDLERS  the manifest's "file_handlers" entries
set(KINEMA_KIND_ROWS ${CMAKE_SOURCE_DIR}/src/film/kind_rows.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KINEMA_KIND_ROWS})
file(STRINGS ${KINEMA_KIND_ROWS} kinema_rows REGEX "^KINEMA_FILM_KIND\\(")
set(KINEMA_KIND_NAMES "")
set(KINEMA_KIND_KEYWORDS "")
set(KINEMA_FILM_MIME_TYPES "")
set(KINEMA_FILM_MIME_XML "")
set(KINEMA_FILM_GLOBS "")
set(KINEMA_FILM_FILE_HANDLERS "")
set(kinema_q "\"([^\"]*)\"")
foreach(row ${kinema_rows})
  if(NOT row MATCHES "^KINEMA_FILM_KIND\\(([A-Za-z0-9]+), *([0-9]+), *${kinema_q}, *${kinema_q}, *([A-Za-z]+), *([A-Za-z0-9]+), *${kinema_q}, *${kinema_q}, *${kinema_q}\\)")
    message(FATAL_ERROR "src/film/kind_rows.h: a row the build cannot read: ${row}")
  endif()
  set(name ${CMAKE_MATCH_3})
  set(extension ${CMAKE_MATCH_4})
  set(mime ${CMAKE_MATCH_8})
  set(magic ${CMAKE_MATCH_9})
  string(TOLOWER ${extension} lower)
  if(KINEMA_KIND_NAMES)
    string(APPEND KINEMA_KIND_NAMES ", ")
    string(APPEND KINEMA_FILM_GLOBS " | ")
    string(APPEND KINEMA_FILM_FILE_HANDLERS ",\n")
  endif()
  string(APPEND KINEMA_KIND_NAMES ${name})
  string(APPEND KINEMA_KIND_KEYWORDS "${name};")
  string(APPEND KINEMA_FILM_MIME_TYPES "${mime};")
  string(APPEND KINEMA_FILM_GLOBS "*${lower}")
  string(APPEND KINEMA_FILM_FILE_HANDLERS "    { \"action\": \"./\", \"accept\": { \"${mime}\": [\"${lower}\"] } }")
  string(APPEND KINEMA_FILM_MIME_XML
    "  <mime-type type=\"${mime}\">\n"
    "    <comment>KINEMA film (${name})</comment>\n"
    "    <generic-icon name=\"video-x-generic\"/>\n"
    "    <magic priority=\"50\">\n"
    "      <match type=\"string\" value=\"${magic}\" offset=\"0\"/>\n"
    "    </magic>\n"
    "    <glob pattern=\"*${lower}\" case-sensitive=\"false\"/>\n"
    "  </mime-type>\n")
endforeach()
if(NOT KINEMA_KIND_NAMES)
  message(FATAL_ERROR "src/film/kind_rows.h holds no kind")
endif()
string(REGEX REPLACE ", ([^,]*)$" " and \\1" KINEMA_KIND_NAMES_AND "${KINEMA_KIND_NAMES}")

# The disk and CD image kinds, from src/film/image_kind_rows.h. Sets:
#   KINEMA_IMAGE_GLOBS          *.hdi | *.nhd | ...  (every kind the reader takes)
#   KINEMA_IMAGE_MIME_TYPES     the types offered to open with KINEMA (a desktop entry's list)
#   KINEMA_IMAGE_MIME_XML       a <mime-type> element a type KINEMA defines, its globs weighted
#                               below the default so that any other definition wins
#   KINEMA_IMAGE_FILE_HANDLERS  the manifest's "file_handlers" entries of the types offered
set(KINEMA_IMAGE_ROWS ${CMAKE_SOURCE_DIR}/src/film/image_kind_rows.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KINEMA_IMAGE_ROWS})
file(STRINGS ${KINEMA_IMAGE_ROWS} kinema_image_rows REGEX "^KINEMA_IMAGE_KIND\\(")
set(KINEMA_IMAGE_GLOBS "")
set(KINEMA_IMAGE_MIME_TYPES "")
set(KINEMA_IMAGE_MIME_XML "")
set(KINEMA_IMAGE_FILE_HANDLERS "")
set(kinema_image_mimes "")
set(kinema_image_pattern "^KINEMA_IMAGE_KIND\\(${kinema_q}, *${kinema_q}, *${kinema_q}, *([01])\\)")
foreach(row ${kinema_image_rows})
  if(NOT row MATCHES "${kinema_image_pattern}")
    message(FATAL_ERROR "src/film/image_kind_rows.h: a row the build cannot read: ${row}")
  endif()
  string(TOLOWER ${CMAKE_MATCH_1} lower)
  set(mime "${CMAKE_MATCH_2}")
  set(comment "${CMAKE_MATCH_3}")
  set(offered ${CMAKE_MATCH_4})
  if(KINEMA_IMAGE_GLOBS)
    string(APPEND KINEMA_IMAGE_GLOBS " | ")
  endif()
  string(APPEND KINEMA_IMAGE_GLOBS "*${lower}")
  if(offered AND mime)
    if(NOT mime IN_LIST kinema_image_mimes)
      list(APPEND kinema_image_mimes ${mime})
      string(APPEND KINEMA_IMAGE_MIME_TYPES "${mime};")
    endif()
    string(APPEND KINEMA_IMAGE_FILE_HANDLERS ",\n    { \"action\": \"./\", \"accept\": { \"${mime}\": [\"${lower}\"] } }")
  endif()
  if(comment)
    set(globs "")
    foreach(other ${kinema_image_rows})
      if(other MATCHES "${kinema_image_pattern}")
        if(CMAKE_MATCH_2 STREQUAL mime)
          string(TOLOWER ${CMAKE_MATCH_1} other_lower)
          string(APPEND globs "    <glob pattern=\"*${other_lower}\" case-sensitive=\"false\" weight=\"20\"/>\n")
        endif()
      endif()
    endforeach()
    string(APPEND KINEMA_IMAGE_MIME_XML
      "  <mime-type type=\"${mime}\">\n"
      "    <comment>${comment}</comment>\n"
      "    <generic-icon name=\"media-floppy\"/>\n"
      "${globs}"
      "  </mime-type>\n")
  endif()
endforeach()
