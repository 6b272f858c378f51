# Shared target settings: strict warnings on our own code, optional sanitizers, a fast linker.

add_library(velmora_options INTERFACE)
target_compile_options(velmora_options INTERFACE
  -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
target_compile_definitions(velmora_options INTERFACE QT_NO_URL_CAST_FROM_STRING)
target_include_directories(velmora_options INTERFACE ${PROJECT_SOURCE_DIR})
if(VELMORA_SANITIZE)
  target_compile_options(velmora_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(velmora_options INTERFACE -fsanitize=address,undefined)
endif()

# mold, else lld: test executables link the whole static library graph under the sanitizers,
# and the default linker spends a large share of the build there.
find_program(VELMORA_MOLD mold)
find_program(VELMORA_LLD ld.lld)
if(VELMORA_MOLD)
  target_link_options(velmora_options INTERFACE -fuse-ld=mold)
elseif(VELMORA_LLD)
  target_link_options(velmora_options INTERFACE -fuse-ld=lld)
endif()

# QtTest without Qt6::Test's per-target QT_TESTCASE_SOURCEDIR/BUILDDIR definitions: those carry
# the checkout's absolute path, which would keep ccache from sharing test objects between
# clones. No test reads them.
add_library(velmora_qttest INTERFACE)
get_target_property(velmora_qttest_includes Qt6::Test INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(velmora_qttest SYSTEM INTERFACE ${velmora_qttest_includes})
target_compile_definitions(velmora_qttest INTERFACE QT_TESTLIB_LIB)
target_link_libraries(velmora_qttest INTERFACE $<TARGET_FILE:Qt6::Test> Qt6::Core)

# Sources of a library compile in batches of this many, each batch one translation unit: most of
# a source's compile time goes to the Qt headers it includes, which a batch reads once. 0 or 1
# compiles each source on its own.
set(VELMORA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources of a library compiled as one unit (0: each on its own)")

# velmora_library(NAME SOURCES ... LIBS ...): one static library for one folder.
function(velmora_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC velmora_options ${ARG_LIBS})
  if(VELMORA_UNITY_BATCH_SIZE GREATER 1)
    velmora_unity_batches(${name} ${VELMORA_UNITY_BATCH_SIZE} ${ARG_SOURCES})
  endif()
endfunction()

# The batches include their sources by paths relative to the checkout (CMake's own unity build
# writes absolute ones), so a clone in another folder still hits the shared ccache.
function(velmora_unity_batches target size)
  set(sources)
  foreach(source IN LISTS ARGN)
    if(source MATCHES "\\.cpp$")
      list(APPEND sources ${source})
    endif()
  endforeach()
  list(LENGTH sources count)
  set(batch 0)
  set(first 0)
  while(first LESS count)
    set(content "// Generated: one translation unit for a batch of ${target}'s sources.\n")
    math(EXPR last "${first} + ${size} - 1")
    if(last GREATER_EQUAL count)
      math(EXPR last "${count} - 1")
    endif()
    foreach(index RANGE ${first} ${last})
      list(GET sources ${index} source)
      cmake_path(ABSOLUTE_PATH source NORMALIZE)
      set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
      cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
      string(APPEND content "#include \"${source}\"\n")
    endforeach()
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity/batch_${batch}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "${content}" @ONLY)
    target_sources(${target} PRIVATE ${unit})
    math(EXPR batch "${batch} + 1")
    math(EXPR first "${last} + 1")
  endwhile()
endfunction()

# velmora_web_engine_beside(TARGET): the web engine's module (platform/webengine) beside a
# program that may open a web page, where WebEngineModule looks for it: a link in the program's
# build folder, so the program runs from the build as it is, in any clone, installed nowhere.
function(velmora_web_engine_beside target)
  add_dependencies(${target} velmora-webengine)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:velmora-webengine>
            $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:velmora-webengine>
    VERBATIM)
endfunction()

# Seconds the longest tests take alone on eight cores (sanitizer build, a whole run with nothing
# beside it); a test bound by the processor scaled by the processor time it has shed since that
# run (the XMPP tests' TLS and the allocator's pages). ctest starts tests in falling order of
# cost, so a parallel run ends on short tests instead of starting a long one last; once a build
# folder has run its tests, ctest goes by the times it measured there. Unlisted tests are short.
set(VELMORA_TEST_COSTS
  tst_xmppliveness=170 tst_callmedia=92 tst_xmppgroupcatchup=84 tst_xmpprosteroutage=80
  tst_xmppgroupflood=78 tst_hometour=59 tst_xmppcallmemory=54 tst_xmppcallbenchmark=49
  tst_callheaprule=45 tst_xmppinterop=42 tst_xmpprosterstall=41 tst_xmppcallpartners=39
  tst_xmppcalls=38 tst_coopforms=37 tst_xmppfriendstall=35 tst_xmppcallrelays=35
  tst_xmppcallprotocol=31 tst_xmppcallteardown=31
  tst_xmppcallscreen=31 tst_xmppcallpaths=30 tst_xmppgroups=28 tst_chatbenchmark=28
  tst_offlinestore=26 tst_xmppbenchmark=24 tst_halldetail=24 tst_xmppsafety=24
  tst_invitationtour=20 tst_messagehistorybenchmark=20 tst_contacts_publicgroups=20
  tst_xmppmessages=19 tst_orderdetail=17 tst_contacts_addfriend=16 tst_calldispatch=16
  tst_notices=16 tst_report=16 tst_messaginghub=15 tst_appshell=14 tst_samplemembers=14
  tst_callscreen=14 tst_versioncheck=14 tst_orderlist=14 tst_contentpages=14 tst_chatscreen=14
  tst_membertour=13 tst_unlinked_contacts=13 tst_invitations=13 tst_chatevents=12
  tst_messagingaccount=12 tst_publish=12 tst_staysignedin=12 tst_ordertour=12 tst_addresslist=12)

# velmora_test(NAME SOURCES ... LIBS ... [WEBENGINE]): one QtTest class run by ctest offscreen as
# NAME. The tests of a folder share one program, which links once and compiles the folder's
# fixtures once: each test's own tst_*.cpp builds into an object library NAME (so
# target_compile_definitions(NAME ...) still reaches it), its QTEST_MAIN registers it in the
# program (tests/support/TestEntry.h), and ctest runs `program NAME`.
function(velmora_test name)
  cmake_parse_arguments(ARG "WEBENGINE" "" "SOURCES;LIBS" ${ARGN})
  cmake_path(RELATIVE_PATH CMAKE_CURRENT_SOURCE_DIR BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE folder)
  string(MAKE_C_IDENTIFIER "velmora_${folder}" program)
  if(NOT TARGET ${program})
    add_executable(${program})
    target_link_libraries(${program} PRIVATE velmora_options velmora_test_support velmora_qttest)
    velmora_web_engine_beside(${program})
  endif()
  set(own)
  foreach(source IN LISTS ARG_SOURCES)
    cmake_path(GET source FILENAME file)
    if(file MATCHES "^tst_")
      list(APPEND own ${source})
    else()
      cmake_path(ABSOLUTE_PATH source NORMALIZE)
      get_target_property(shared ${program} SOURCES)
      if(NOT source IN_LIST shared)
        target_sources(${program} PRIVATE ${source})
      endif()
    endif()
  endforeach()
  add_library(${name} OBJECT ${own})
  # Not the folder the program of the same name used: its stale moc list would link twice.
  set_target_properties(${name} PROPERTIES AUTOGEN_BUILD_DIR ${CMAKE_CURRENT_BINARY_DIR}/${name}_test_autogen)
  target_link_libraries(${name} PRIVATE velmora_options velmora_test_support velmora_qttest ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE VELMORA_TEST_NAME="${name}")
  # On the test's own source only: the target's moc file would pay for QtTest's headers too.
  set_source_files_properties(${own} PROPERTIES COMPILE_OPTIONS "-include;tests/support/TestEntry.h")
  target_link_libraries(${program} PRIVATE ${name} ${ARG_LIBS})
  cmake_path(ABSOLUTE_PATH own NORMALIZE)
  set_target_properties(${name} PROPERTIES VELMORA_TEST_SOURCE "${own}")
  get_target_property(tests ${program} VELMORA_TESTS)
  if(NOT tests)
    # The folder's CMakeLists may still add definitions to its tests: batch them at its end.
    # (EVAL: a deferred call reads its arguments when it runs, in the folder's scope.)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL velmora_test_batches ${program})")
    set(tests)
  endif()
  list(APPEND tests ${name})
  set_target_properties(${program} PROPERTIES VELMORA_TESTS "${tests}")
  add_test(NAME ${name} COMMAND ${program} ${name})
  set(env
    QT_QPA_PLATFORM=offscreen
    QTWEBENGINE_DISABLE_SANDBOX=1
    "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu"
    VELMORA_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output
    QT_LOGGING_RULES=qt.webenginecontext.debug=false
    # Paths a test reads through tests/support/TestPaths: here, not compiled in, so that the
    # compiled tests of a clone in another folder are the same and come from the cache.
    VELMORA_TEST_SAMPLE_ROOT=${PROJECT_SOURCE_DIR}/resources/sample-server
    VELMORA_TEST_APP=$<TARGET_FILE:velmora>
    VELMORA_TEST_SAMPLE_SERVER=$<TARGET_FILE:velmora-sample-server>
    # OpenSSL's default trust without its one-file bundle: libstrophe reads the default file,
    # the system's whole bundle, at every TLS start, about a third of an XMPP test's time under
    # the sanitizers. The system's authorities stay trusted through the hashed folder beside
    # it, looked up one by one, and a server whose authority is in neither is still refused.
    # tst_xmppbenchmark keeps the bundle: its checked sign-in is timed as members pay for it; so do
    # tst_xmppaccount and tst_xmppcalls, which see members' TLS path as it is.
    SSL_CERT_FILE=/dev/null
    # The local XMPP servers' certificates, made once for them all (tools/xmpp-server/make-certs).
    VELMORA_XMPP_CERTS=${CMAKE_BINARY_DIR}/test-output/xmpp-certs
    # The password records the tests make (members seeded, signed in, registered) take two
    # rounds: each record names its rounds, so the checks are the product's, on cheap records.
    VELMORA_PASSWORDROUNDS=2)
  if(VELMORA_SANITIZE)
    # intercept_tls_get_addr=0: with LLVM up to 16 the interceptor can take a thread's
    # dynamic TLS (GStreamer's plugins have some) for an old glibc header, and the leak
    # checker's tracer then crashes at exit, reporting no leak.
    # allocator_release_to_os_interval_ms=-1: the allocator keeps the pages of chunks back from
    # quarantine instead of handing them to the kernel every five seconds and faulting them in
    # afresh; what is checked is the same, at some more memory (a UI test's peak: 666 -> 706 MB).
    # quarantine_size_mb=128 (256 by default): a freed chunk waits behind 128 MB of later frees
    # before it is handed out again. Each page the quarantine holds is faulted in fresh, and page
    # faults are dear on a virtual machine: a UI test's processor time falls by about a tenth
    # (its peak: 480 -> 364 MB). A use after free is still caught unless over 128 MB was freed
    # between the free and the use. tst_xmppaccount and tst_xmppcalls keep the default.
    set(asan "detect_leaks=1:abort_on_error=0:halt_on_error=1:intercept_tls_get_addr=0:allocator_release_to_os_interval_ms=-1:quarantine_size_mb=128")
    if(ARG_WEBENGINE)
      # QtWebEngine's own teardown trips these; our code stays fully checked.
      string(APPEND asan ":new_delete_type_mismatch=0")
    endif()
    # QtTest's own crash handler prints no stack here and then waits on a debugger until the
    # test's time runs out: the sanitizer reports a crash with its stack, and ends the test.
    list(APPEND env
      QTEST_DISABLE_CRASH_HANDLER=1
      ASAN_OPTIONS=${asan}
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
      LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
  foreach(cost IN LISTS VELMORA_TEST_COSTS)
    if(cost MATCHES "^${name}=([0-9]+)$")
      set_tests_properties(${name} PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()

# Tests of a folder compile in batches of this many, like the libraries' sources: a test source
# spends most of its time on the Qt, QtTest and fixture headers it shares with the others. A test
# with definitions of its own compiles alone. File-local names must be unique in a folder.
set(VELMORA_TEST_BATCH_SIZE 5 CACHE STRING "Tests of a folder compiled as one unit (0: each on its own)")

function(velmora_test_batches program)
  if(NOT VELMORA_TEST_BATCH_SIZE GREATER 1)
    return()
  endif()
  get_target_property(tests ${program} VELMORA_TESTS)
  set(batchable)
  foreach(test IN LISTS tests)
    get_target_property(definitions ${test} COMPILE_DEFINITIONS)
    if(definitions STREQUAL "VELMORA_TEST_NAME=\"${test}\"")
      list(APPEND batchable ${test})
    endif()
  endforeach()
  set(batch 0)
  list(LENGTH batchable count)
  while(count GREATER 1)
    set(members)
    foreach(index RANGE 1 ${VELMORA_TEST_BATCH_SIZE})
      if(batchable)
        list(POP_FRONT batchable test)
        list(APPEND members ${test})
      endif()
    endforeach()
    set(content "// Generated: one translation unit for a batch of ${program}'s tests.\n#include \"tests/support/TestEntry.h\"\n")
    set(sources)
    set(libraries)
    foreach(test IN LISTS members)
      get_target_property(source ${test} VELMORA_TEST_SOURCE)
      list(APPEND sources ${source})
      cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE path)
      string(APPEND content "#define VELMORA_TEST_NAME \"${test}\"\n#include \"${path}\"\n#undef VELMORA_TEST_NAME\n")
      get_target_property(linked ${test} LINK_LIBRARIES)
      list(APPEND libraries ${linked})
      # The test's own target keeps its dependencies and links, but compiles nothing.
      set_target_properties(${test} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    endforeach()
    list(REMOVE_DUPLICATES libraries)
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/${program}_unity/batch_${batch}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "${content}" @ONLY)
    # Still scanned by moc (their "tst_*.moc"), not compiled on their own.
    set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY ON)
    add_library(${program}_batch_${batch} OBJECT ${unit} ${sources})
    target_link_libraries(${program}_batch_${batch} PRIVATE ${libraries})
    # A test's class may hold file-local types; GCC warns of that only outside the main file.
    target_compile_options(${program}_batch_${batch} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    target_link_libraries(${program} PRIVATE ${program}_batch_${batch})
    math(EXPR batch "${batch} + 1")
    list(LENGTH batchable count)
  endwhile()
endfunction()

# Every target with AUTOMOC runs moc through cmake/moc-own-headers (see there). Called once all
# targets exist.
function(velmora_moc_own_headers)
  set(VELMORA_REAL_MOC $<TARGET_FILE:Qt6::moc>)
  file(READ ${PROJECT_SOURCE_DIR}/cmake/moc-own-headers.in script)
  string(CONFIGURE "${script}" script @ONLY)
  set(wrapper ${PROJECT_BINARY_DIR}/moc-own-headers)
  file(GENERATE OUTPUT ${wrapper} CONTENT "${script}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/cmake/moc-own-headers.in)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
      endif()
    endforeach()
    get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${below})
  endwhile()
endfunction()
