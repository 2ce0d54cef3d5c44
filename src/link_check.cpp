// The shared objects of the link check are made of their library alone; this file gives them a
// source to build from.
