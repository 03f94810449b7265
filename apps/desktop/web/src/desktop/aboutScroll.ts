// The about section as the target of a native "about" navigation: a
// request made before the section is ready is kept and honoured once.
let target: HTMLElement | null = null;
let pending = false;

function show(element: HTMLElement) {
  element.scrollIntoView?.({ block: "start" });
}

export function requestAboutScroll(): void {
  if (target) show(target);
  else pending = true;
}

export function registerAboutSection(element: HTMLElement): () => void {
  target = element;
  if (pending) {
    pending = false;
    show(element);
  }
  return () => {
    if (target === element) target = null;
  };
}
