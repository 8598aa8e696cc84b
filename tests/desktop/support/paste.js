// A paste of a copied picture, as the page's paste handler sees one.

// Dispatches a paste whose clipboard holds one PNG of `size` x `size` pixels, filled with `colour`
// (transparent when none is given), on the page's body. Answers whether the page took the paste
// (called preventDefault).
export async function pastePicture(driver, { size, colour = null }) {
  return driver.executeAsyncScript(
    function (size, colour, done) {
      const canvas = document.createElement("canvas");
      canvas.width = size;
      canvas.height = size;
      if (colour) {
        const context = canvas.getContext("2d");
        context.fillStyle = colour;
        context.fillRect(0, 0, size, size);
      }
      canvas.toBlob((blob) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([blob], "pasted.png", { type: "image/png" }));
        const event = new ClipboardEvent("paste", { clipboardData: transfer, bubbles: true, cancelable: true });
        document.body.dispatchEvent(event);
        done(event.defaultPrevented);
      }, "image/png");
    },
    size,
    colour,
  );
}
