# A build from scratch (every CI run, on two cores) spends most of its time parsing Qt's headers
# and linking some fifty programs against the same static libraries: the libraries and the
# tests share precompiled Qt headers, and mold links when it is installed (scripts/install-deps
# brings it), several times faster than the default linker.
option(KUMI_PRECOMPILED_HEADERS "Precompile the Qt headers most files include" ON)

find_program(KUMI_MOLD mold)
if(KUMI_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# The headers most of the program's files include; each library and the tests precompile them
# once (a precompiled header serves only files built with the same definitions).
set(KUMI_PCH_HEADERS <QString> <QStringList> <QByteArray> <QDir> <QFileInfo> <QFile> <QImage>
    <QColor> <QSize> <QRect> <QPointer> <QTimer> <QHash> <vector> <memory> <functional>
    <algorithm> <optional>)
set(KUMI_PCH_WIDGET_HEADERS <QWidget> <QApplication> <QPainter> <QLineEdit> <QMouseEvent>
    <QKeyEvent>)

# kumi_precompile(target [WIDGETS]): the target's files see the shared headers precompiled.
function(kumi_precompile target)
  if(NOT KUMI_PRECOMPILED_HEADERS)
    return()
  endif()
  set(headers ${KUMI_PCH_HEADERS})
  if("WIDGETS" IN_LIST ARGN)
    list(APPEND headers ${KUMI_PCH_WIDGET_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
