// The kinds of receiver, machine-control system and machine model the settings choose. The
// settings file and the settings record keep them as numbers ([Common] GpsType, [Com] ExaSyst,
// [Com] ModelType), and so do the records that copy them; code compares those numbers with these
// names (`ms.ExaSyst == MachineSystem::Survey`). Plain enumerations with fixed values, so that a
// comparison with the stored int needs no cast.
#pragma once

// [Common] GpsType: the receiver family, which chooses the reader of its sentences.
namespace ReceiverType {
enum Code : int {
    Trimble = 1,         // binary GSOF, or $PTNL,PJK local-grid sentences
    GenericGga = 2,      // $GPGGA/$GLGGA with HDT, and the GRIL local-grid sentences
    Leica = 3,           // $PLEIR,ORP and the local-grid LLK/LLQ sentences
    Joystick = 4,        // no receiver: the joystick or the keyboard moves a simulated antenna
    AshtechGga = 5,
    AshtechPashr = 6,
    NovatelSokkia = 7,   // GGA, or #BESTUTMA local-grid records
    DataGridGga = 9,
    NavComText = 12,     // $PNCTGGA, from a serial port or through the device library
    SirfStar = 13,
    NavComBinary = 14,   // PVT1B through the device library only
};
}  // namespace ReceiverType

// [Com] ExaSyst: the machine-control system the guidance works with.
namespace MachineSystem {
enum Code : int {
    MachineControl = 3,   // the excavator control program delivers the machine record over the link
    Joystick = 4,         // a simulated excavator that the joystick or the keyboard moves
    Survey = 7,           // no machine: the antenna on its mast is the tool
    PipeLaying = 9,       // blade-machine mode; the line goes to the machine in records of type 1
};
}  // namespace MachineSystem

// [Com] ModelType: the machine the scene draws and the guidance computes the tool of.
namespace MachineType {
enum Code : int {
    Excavator = 0,
    ClassicExcavator = 1,
    NoMachine = 2,        // survey: only the antenna
    Bulldozer = 3,
    MotorGrader = 4,
    PilingMachine = 5,
    WheelLoader = 6,      // runs in blade-machine mode
    Dredge = 7,
};
}  // namespace MachineType
