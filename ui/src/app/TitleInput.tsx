// The note's title: edited in place, committed when the field is left.

import { useEffect, useRef, useState, type KeyboardEvent } from "react";

export interface TitleInputProps {
  title: string;
  readOnly: boolean;
  /** Each change of the text, so closing the window can commit it. */
  onDraft: (text: string) => void;
  onCommit: (title: string) => void;
  onDone: () => void;
}

export function TitleInput({ title, readOnly, onDraft, onCommit, onDone }: TitleInputProps) {
  const [draft, setDraft] = useState(title);
  const doneRef = useRef(false);
  useEffect(() => setDraft(title), [title]);
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    doneRef.current = true;
    event.currentTarget.blur();
  };
  return (
    <input
      className="title-input"
      aria-label="笔记标题"
      value={draft}
      readOnly={readOnly}
      onChange={(event) => {
        setDraft(event.target.value);
        onDraft(event.target.value);
      }}
      onKeyDown={onKeyDown}
      onBlur={() => {
        onCommit(draft);
        if (doneRef.current) {
          doneRef.current = false;
          onDone();
        }
      }}
    />
  );
}
