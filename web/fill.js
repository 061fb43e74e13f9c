// A text with its figures, already written as they are to show, in place
// of {0}, {1} and {2}. No DOM: the commands use it too.
export const fill = (text, ...figures) => text.replace(/\{(\d)\}/g, (_, i) => figures[i]);
