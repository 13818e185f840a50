#pragma once
// The week index of the Groups table, through which the week grid reads a week's pupil rows in one range,
// and the booking's note that spares a new lesson its second post.

// The Groups index that holds an instructor's rows in date and time order (each row carries its lesson's
// instructor, date and time): a week of bookings is one range of it.
inline constexpr const char* GroupsWeekIndex = "OvuIndex";

// Gives the Groups table of the connected diary the week index when it lacks it (a diary made before the
// index existed); called before the diary's tables open. Nothing changes on a server diary, for a user who
// may not change data, or while another program holds the table: the week grid then reads its rows lesson
// by lesson.
void AddGroupsWeekIndex();

// Whether the diary's Groups table (TbGrp) has the week index.
bool GroupsHaveWeekIndex();

// Set while a new lesson's first pupil row is written: the lesson was posted with the version that row
// gives it, so the row's post leaves the lesson as it is.
extern bool NewLessonPupilCounted;
