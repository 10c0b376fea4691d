import QtQuick 2.12
import AVideoWidget 1.0

Rectangle {
    id: video
    color: "#444444"
    signal doubleClicked()
    property alias videoWidget: videoWidget
    property bool showVideo: true
    property double uid: 0

    MouseArea {
        anchors.fill: parent
        onDoubleClicked: video.doubleClicked()
    }

    AVideoWidget {
        id: videoWidget
        anchors.fill: parent
        visible: video.showVideo
    }

    Image {
        visible: !video.showVideo
        source: video.backgroundImage !== undefined ? video.backgroundImage : ""
        anchors.centerIn: parent
    }
}
