// The shortest page: a title and a body on the page scaffold.
//
//   BaseScaffold { title: "About"; Column { ... } }
import QtQuick
import Velnor.Ui

CommonScaffold {}
