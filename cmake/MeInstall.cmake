# What an application build picks up, in the usual install folders (cmake --install <build>
# --prefix P): the engine library in P/lib (its 21 Java methods are its only exports; nothing
# else is needed to load it, so no headers go with it), and the compass daemon for the phone and
# its simulator build in P/bin. The stand-in Java side and the host's GL helper are this
# machine's test harness, not part of what ships, and are not installed.
include(GNUInstallDirs)
if(TARGET mapengine)
  install(TARGETS mapengine LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
endif()
install(TARGETS tzxd tzxd-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
