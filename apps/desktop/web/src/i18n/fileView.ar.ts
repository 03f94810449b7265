// Arabic texts of the folder listing's filters, sort, view and shortcut
// list. Merged into ar.ts's "files"; fileView.en.ts has the same keys.
export const fileViewAr = {
  noMatch: "لا عناصر تطابق عوامل التصفية هذه.", showAll: "عرض الكل",
  scope: { label: "عرض", all: "كل العناصر", mine: "عناصري", shared: "العناصر المشتركة" },
  sortBy: "الترتيب حسب", direction: "الاتجاه", ascending: "تصاعدي", descending: "تنازلي",
  view: { label: "طريقة العرض", grid: "شبكة", list: "قائمة" },
  shortcuts: {
    open: "اختصارات لوحة المفاتيح", title: "اختصارات لوحة المفاتيح", more: "المزيد عن اختصارات لوحة المفاتيح", close: "إغلاق",
    commands: {
      selectAll: "تحديد الكل", clear: "إلغاء التحديد", open: "فتح", rename: "إعادة تسمية", delete: "نقل إلى سلة المهملات",
      download: "تنزيل", star: "إضافة إلى المفضلة أو إزالتها", newFolder: "مجلد جديد", upload: "رفع", help: "عرض هذه القائمة",
    },
  },
};
